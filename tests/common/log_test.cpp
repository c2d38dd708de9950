/*
 * Tests the log filter parser, the style parser and the line format. Filter::parse turns
 * comma-separated directives into per-target levels that level_for looks up. init installs a
 * filter, a style and a sink, after which target() loggers print only what their target's level
 * lets through. A second init replaces the first.
 */
#include "common/log.hpp"

#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>

#include <sstream>

using vz::log::Filter;
using vz::log::Level;

TEST(LogFilter, DirectivesByTable) {
  struct Case { const char* filter; const char* target; Level expected; };
  const Case cases[] = {
      {"info", "zururezev_uzezud", Level::info},
      {"warn", "zururezev_uzezud::audio", Level::warn},
      {"ERROR", "zururezev_uzezud", Level::error},
      {"off", "zururezev_uzezud::library", Level::off},
      // prefix match, the longest prefix wins whatever the order
      {"zururezev_uzezud=warn,zururezev_uzezud::audio=debug", "zururezev_uzezud::audio::output", Level::debug},
      {"zururezev_uzezud::audio=debug,zururezev_uzezud=warn", "zururezev_uzezud::audio::output", Level::debug},
      {"zururezev_uzezud::audio=debug,zururezev_uzezud=warn", "zururezev_uzezud::library", Level::warn},
      // a target no directive names is off once directives are given
      {"zururezev_uzezud::audio=info", "zururezev_uzezud::library", Level::off},
      // a bare level is the default for the rest
      {"error,zururezev_uzezud::audio=info", "zururezev_uzezud::library", Level::error},
      {"error,zururezev_uzezud::audio=info", "zururezev_uzezud::audio", Level::info},
      // a bare target enables everything for it
      {"zururezev_uzezud::library", "zururezev_uzezud::library", Level::trace},
      // bad directives are skipped, good ones kept
      {"zururezev_uzezud=loud,warn", "zururezev_uzezud", Level::warn},
      {" warn , ", "zururezev_uzezud", Level::warn},
      {"a=b=c,zururezev_uzezud=error", "zururezev_uzezud", Level::error},
      // nothing valid: the default "info" stays
      {"=,=loud", "zururezev_uzezud", Level::info},
      {"", "zururezev_uzezud", Level::info},
  };
  // Each row parses its filter afresh, so rows share no state, and the streamed filter and target
  // name the row that fails.
  for (const auto& c : cases)
    EXPECT_EQ(Filter::parse(c.filter).level_for(c.target), c.expected) << c.filter << " / " << c.target;
}

// Only exact lower-case values are recognised: ALWAYS and a missing value both fall back to
// automatic.
TEST(LogFilter, StyleValues) {
  EXPECT_EQ(vz::log::parse_style("always"), vz::log::Style::always);
  EXPECT_EQ(vz::log::parse_style("never"), vz::log::Style::never);
  EXPECT_EQ(vz::log::parse_style("ALWAYS"), vz::log::Style::automatic);
  EXPECT_EQ(vz::log::parse_style(std::nullopt), vz::log::Style::automatic);
}

TEST(LogFilter, LinesCarryTimeLevelTargetAndMessage) {
  std::ostringstream out;
  auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(out);
  // Only the zururezev_uzezud prefix is set, at error, so kApp's warn and kLibrary's info are
  // dropped while kAudio, under that prefix, passes its error.
  vz::log::init(Filter::parse("zururezev_uzezud=error"), vz::log::Style::never, sink);
  vz::log::target(vz::log::kApp)->warn("hidden");
  vz::log::target(vz::log::kApp)->error("tray install failed: no host");
  vz::log::target(vz::log::kAudio)->error("more");
  vz::log::target(vz::log::kLibrary)->info("not shown");
  const std::string text = out.str();
  EXPECT_EQ(text.find("hidden"), std::string::npos);
  EXPECT_EQ(text.find("not shown"), std::string::npos);
  // A line reads level, then target, a colon and the message, as this and the next check show.
  EXPECT_NE(text.find("error zururezev_uzezud: tray install failed: no host"), std::string::npos) << text;
  EXPECT_NE(text.find("zururezev_uzezud::audio: more"), std::string::npos);
  EXPECT_EQ(text[4], '-');  // starts with the date
  // A second init with off replaces the filter on the same sink, so even errors are dropped.
  vz::log::init(Filter::parse("off"), vz::log::Style::never, sink);
  out.str("");
  vz::log::target(vz::log::kApp)->error("silent");
  EXPECT_EQ(out.str(), "");
}

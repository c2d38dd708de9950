/*
 * Maps each named log target to its own spdlog logger, and all of them write to one shared sink. A
 * comma-separated filter text becomes a list of directives, and `Filter::level_for` picks each
 * target's level from them: the longest matching prefix wins over a bare level. A process-wide
 * registry holds the installed filter, the sink and every logger created so far, behind one mutex.
 * `init` replaces the filter and sink and re-levels every existing logger. `target` creates a
 * logger on first use, making a default stderr colour sink if `init` has not run.
 */
#include "common/log.hpp"

#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include <cstdlib>
#include <map>
#include <mutex>

#include "common/text.hpp"

namespace vz::log {

namespace {

// Matching ignores ASCII case, so "WARN" gives warn. An unknown word gives nothing, and `parse`
// then tries the same word as a target.
std::optional<Level> parse_level(std::string_view word) {
  const std::string w = text::ascii_lower(word);
  if (w == "trace") return Level::trace;
  if (w == "debug") return Level::debug;
  if (w == "info") return Level::info;
  if (w == "warn") return Level::warn;
  if (w == "error") return Level::error;
  if (w == "off") return Level::off;
  return std::nullopt;
}

spdlog::level::level_enum to_spdlog(Level level) {
  switch (level) {
    case Level::trace: return spdlog::level::trace;
    case Level::debug: return spdlog::level::debug;
    case Level::info: return spdlog::level::info;
    case Level::warn: return spdlog::level::warn;
    case Level::error: return spdlog::level::err;
    // off breaks out to the shared return below, which gives spdlog's off.
    case Level::off: break;
  }
  return spdlog::level::off;
}

// Accepts a non-empty name of letters, digits, '_', ':' or '-', such as "app::audio". Anything
// else makes the directive be skipped.
bool valid_target(std::string_view t) {
  if (t.empty()) return false;
  for (char c : t)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == ':' || c == '-')) return false;
  return true;
}

// Starts with the filter "info", so loggers created before `init` log at info and above.
struct Registry {
  std::mutex mutex;
  Filter filter = Filter::parse("info");
  spdlog::sink_ptr sink;
  std::map<std::string, std::shared_ptr<spdlog::logger>, std::less<>> loggers;
};

// %^ and %$ colour the level name, %-5l pads it to five columns, %n is the target and %f is
// microseconds.
std::unique_ptr<spdlog::formatter> line_format() {
  // Every line: UTC time, level, target, message.
  return std::make_unique<spdlog::pattern_formatter>("%Y-%m-%dT%H:%M:%S.%fZ %^%-5l%$ %n: %v",
                                                     spdlog::pattern_time_type::utc);
}

Registry& registry() {
  // Never destroyed: audio threads may still log while the process exits.
  static Registry* r = new Registry;
  return *r;
}

}  // namespace

Filter Filter::parse(std::string_view text, std::string_view fallback) {
  Filter f;
  size_t start = 0;
  // `<=` lets the part after the last comma be read. For "info,,app=debug" the parts are "info",
  // "" (skipped) and "app=debug", after which start becomes 16 and the loop ends.
  while (start <= text.size()) {
    size_t comma = text.find(',', start);
    if (comma == std::string_view::npos) comma = text.size();
    const std::string_view part = text::trim(text.substr(start, comma - start));
    start = comma + 1;
    if (part.empty()) continue;
    const size_t eq = part.find('=');
    if (eq == std::string_view::npos) {
      // A bare word is tried as a level first, so a target spelt like a level cannot be given
      // bare. A bare target turns on every level under it.
      if (auto level = parse_level(part)) f.directives_.push_back({std::nullopt, *level});
      else if (valid_target(part)) f.directives_.push_back({std::string(part), Level::trace});
    } else {
      const std::string_view name = text::trim(part.substr(0, eq));
      const auto level = parse_level(text::trim(part.substr(eq + 1)));
      // A second '=', as in "a=b=info", drops the whole part.
      if (level && valid_target(name) && part.find('=', eq + 1) == std::string_view::npos)
        f.directives_.push_back({std::string(name), *level});
    }
  }
  // The check text != fallback stops the recursion when the fallback itself holds nothing valid.
  // The empty filter then turns every target off.
  if (f.directives_.empty() && text != fallback) return parse(fallback, fallback);
  return f;
}

Level Filter::level_for(std::string_view target) const {
  std::optional<Level> best;
  size_t best_len = 0;
  bool best_named = false;
  for (const auto& d : directives_) {
    if (!d.target) {
      // A later bare level replaces an earlier one; it never beats a named match.
      if (!best_named) best = d.level;
      continue;
    }
    // Prefixes compare as plain strings, and >= lets a later name of equal length win. For
    // "app=warn,app::audio=debug,info" and target "app::audio::decoder" the result is debug,
    // because the bare info is ignored once a name matched.
    if (target.starts_with(*d.target) && (!best_named || d.target->size() >= best_len)) {
      best = d.level;
      best_len = d.target->size();
      best_named = true;
    }
  }
  return best.value_or(Level::off);
}

// Only the exact lowercase words count; anything else, or no value, gives automatic.
Style parse_style(std::optional<std::string_view> value) {
  if (value == "always") return Style::always;
  if (value == "never") return Style::never;
  return Style::automatic;
}

void init(const Filter& filter, Style style, spdlog::sink_ptr sink) {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  r.filter = filter;
  if (!sink) {
    const auto mode = style == Style::always  ? spdlog::color_mode::always
                      : style == Style::never ? spdlog::color_mode::never
                                              : spdlog::color_mode::automatic;
    sink = std::make_shared<spdlog::sinks::stderr_color_sink_mt>(mode);
  }
  sink->set_formatter(line_format());
  // The sink passes everything, so only each logger's own level filters.
  sink->set_level(spdlog::level::trace);
  r.sink = sink;
  // Loggers handed out earlier keep working: they move to the new sink and take the new filter's
  // level.
  for (auto& [name, logger] : r.loggers) {
    logger->sinks().assign({sink});
    logger->set_level(to_spdlog(filter.level_for(name)));
  }
}

void init_from_env() {
  const char* filter = std::getenv("VEVOZODID_LOG");
  const char* style = std::getenv("VEVOZODID_LOG_STYLE");
  init(Filter::parse(filter ? filter : "info"),
       parse_style(style ? std::optional<std::string_view>(style) : std::nullopt));
  for (auto t : {kApp, kAudio, kDecoder, kOutput, kLibrary, kWallet}) target(t);
}

std::shared_ptr<spdlog::logger> target(std::string_view name) {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  // A logger's level is set only here at creation and again by `init`.
  if (auto it = r.loggers.find(name); it != r.loggers.end()) return it->second;
  // Before any `init`, a default sink is made so early lines still go to stderr.
  if (!r.sink) {
    r.sink = std::make_shared<spdlog::sinks::stderr_color_sink_mt>(spdlog::color_mode::automatic);
    r.sink->set_formatter(line_format());
  }
  auto logger = std::make_shared<spdlog::logger>(std::string(name), r.sink);
  logger->set_level(to_spdlog(r.filter.level_for(name)));
  r.loggers.emplace(std::string(name), logger);
  return logger;
}

}  // namespace vz::log

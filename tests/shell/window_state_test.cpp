#include "shell/window_state.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "common/files.hpp"

namespace vz::shell {
namespace {

TEST(WindowState, RoundTripsEveryWindow) {
  WindowStates states;
  states["main"] = {.width = 1100, .height = 700, .x = -20, .y = 40, .maximized = true};
  states["mini"] = {.width = 280, .height = 96, .x = 5, .y = 6, .decorated = false};
  EXPECT_EQ(parse_window_states(render_window_states(states)), states);

  const auto dir = std::filesystem::temp_directory_path() / ("vz-window-state-" + std::to_string(getpid()));
  const auto file = dir / "nested" / kWindowStateFile;
  ASSERT_TRUE(save_window_states(file, states));
  EXPECT_EQ(load_window_states(file), states);
  std::filesystem::remove_all(dir);
}

TEST(WindowState, RestoresOnlyCompleteEntries) {
  const auto states = parse_window_states(R"({
    "main": {"width": 900, "height": 600, "x": 1, "y": 2, "maximized": false, "visible": true,
             "decorated": true, "fullscreen": false},
    "no_y": {"width": 900, "height": 600, "x": 1, "maximized": false, "visible": true, "decorated": true,
             "fullscreen": false},
    "zero": {"width": 0, "height": 600, "x": 1, "y": 2, "maximized": false, "visible": true, "decorated": true,
             "fullscreen": false},
    "text": {"width": "900", "height": 600, "x": 1, "y": 2, "maximized": false, "visible": true,
             "decorated": true, "fullscreen": false},
    "odd": 5
  })");
  ASSERT_EQ(states.size(), 1u);
  EXPECT_EQ(states.at("main").width, 900);
  for (const char* text : {"", "not json", "[1]", "null"}) EXPECT_TRUE(parse_window_states(text).empty()) << text;
  EXPECT_TRUE(load_window_states("/nonexistent/.window-state.json").empty());
}

}  // namespace
}  // namespace vz::shell

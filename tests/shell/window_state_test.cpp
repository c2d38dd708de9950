/*
 * Checks saving and restoring window geometry. render_window_states and parse_window_states turn a
 * name-to-geometry map into JSON and back. save_window_states and load_window_states put that map
 * in a file and read it back. fit_to_area moves and shrinks a saved geometry into a monitor's work
 * area. Loading returns an empty map for anything it cannot use, so a bad, odd or oversized file
 * restores no windows.
 */
#include "shell/window_state.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <fstream>

#include "common/files.hpp"

namespace vz::shell {
namespace {

TEST(WindowState, RoundTripsEveryWindow) {
  WindowStates states;
  // A negative x, maximized and decorated set to false show that signs and non-default flags
  // survive the round trip.
  states["main"] = {.width = 1100, .height = 700, .x = -20, .y = 40, .maximized = true};
  states["mini"] = {.width = 280, .height = 96, .x = 5, .y = 6, .decorated = false};
  EXPECT_EQ(parse_window_states(render_window_states(states)), states);

  const auto dir = std::filesystem::temp_directory_path() / ("vz-window-state-" + std::to_string(getpid()));
  // The nested folder does not exist yet, so saving has to create it.
  const auto file = dir / "nested" / kWindowStateFile;
  ASSERT_TRUE(save_window_states(file, states));
  EXPECT_EQ(load_window_states(file), states);
  std::filesystem::remove_all(dir);
}

TEST(WindowState, AFileThatIsNoRegularFileOrTooLargeRestoresNothingAtOnce) {
  const auto dir = std::filesystem::temp_directory_path() / ("vz-window-state-odd-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  // Nobody writes to the FIFO and /dev/zero never ends: waiting on either would never return.
  ASSERT_EQ(::mkfifo((dir / "fifo.json").c_str(), 0600), 0);
  // 2 << 20 is 2 MiB of spaces after valid JSON, so that file is refused for its size even though
  // it would parse.
  std::filesystem::create_symlink("/dev/zero", dir / "zero.json");
  // A valid file padded past any real window list.
  std::ofstream(dir / "large.json") << R"({"main": {"width": 900, "height": 600, "x": 1, "y": 2, "maximized": false,)"
                                    << R"( "visible": true, "decorated": true, "fullscreen": false}})"
                                    << std::string(2 << 20, ' ');
  for (const char* name : {"fifo.json", "zero.json", "large.json"}) EXPECT_TRUE(load_window_states(dir / name).empty()) << name;
  std::filesystem::remove_all(dir);
}

TEST(WindowState, RestoresOnlyCompleteEntries) {
  // An entry that lacks a field, has a width of 0, gives a number as a string, or is no object at
  // all is dropped. The complete entry beside it is still kept.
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
  // Empty text, invalid JSON, a top-level array and null each give an empty map, as does a file
  // that does not exist.
  for (const char* text : {"", "not json", "[1]", "null"}) EXPECT_TRUE(parse_window_states(text).empty()) << text;
  EXPECT_TRUE(load_window_states("/nonexistent/.window-state.json").empty());
}

TEST(WindowState, ASavedGeometryIsFittedToTheWorkArea) {
  // The fields are x, y, width and height: a region 1920 wide and 1048 tall, starting 32 pixels
  // down.
  const ScreenArea area{0, 32, 1920, 1048};  // a panel along the top
  struct Case {
    WindowGeometry saved;
    int x, y, width, height;
  };
  // A size too large for the area is clamped to it, and the window is then moved inside. Example:
  // 800x600 at 1800,1000 gets x = 1920 - 800 = 1120 and y = 32 + 1048 - 600 = 480. A window far to
  // the left or above lands on the area's left and top edges, 0 and 32.
  const Case cases[] = {
      {{.width = 1000, .height = 700, .x = 100, .y = 100}, 100, 100, 1000, 700},                   // fits: unchanged
      {{.width = 1'000'000, .height = 1'000'000, .x = 5, .y = 5}, 0, 32, 1920, 1048},              // the huge save
      {{.width = 800, .height = 600, .x = 1800, .y = 1000}, 1120, 480, 800, 600},                  // hanging off
      {{.width = 800, .height = 600, .x = -5000, .y = -20}, 0, 32, 800, 600},                      // off the left
  };
  for (const auto& c : cases) {
    const WindowGeometry g = fit_to_area(c.saved, area);
    EXPECT_EQ((std::array{g.x, g.y, g.width, g.height}), (std::array{c.x, c.y, c.width, c.height}))
        << c.saved.width << "x" << c.saved.height << "+" << c.saved.x << "+" << c.saved.y;
  }
  // A default ScreenArea stands for no known monitor, so the geometry comes back unchanged. With a
  // real area, the maximized flag is kept.
  const WindowGeometry huge{.width = 1'000'000, .height = 1'000'000, .maximized = true};
  EXPECT_EQ(fit_to_area(huge, {}), huge);                    // no monitor known: nothing to fit to
  EXPECT_TRUE(fit_to_area(huge, area).maximized);            // only the size and place change
}

}  // namespace
}  // namespace vz::shell

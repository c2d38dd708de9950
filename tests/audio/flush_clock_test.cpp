/*
 * Checks FlushClock's lower bound on written but unplayed frames: each case drives a fresh clock
 * through writes, pauses and flushes at fixed times, then reads unplayed_at_least once. Frames
 * count down only while unpaused and holding something, at kRate a second.
 */
#include "audio/flush_clock.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace std::chrono_literals;

namespace vz::audio {
namespace {

constexpr uint32_t kRate = 1000;  // a frame a millisecond

TEST(FlushClock, NothingPlaysFasterThanTheClockWhileRunningWithSomethingToPlay) {
  const auto t0 = FlushClock::Clock::time_point{} + 1h;
  struct Case {
    std::string name;
    std::function<void(FlushClock&)> steps;
    std::chrono::milliseconds at;
    uint64_t at_least;
  };
  const Case cases[] = {
      {"corked, nothing plays", [&](FlushClock& c) { c.wrote(300, t0); }, 500ms, 300},
      {"running from the first write",
       [&](FlushClock& c) {
         c.set_paused(false, t0);
         c.wrote(300, t0 + 100ms);  // the 100 ms before it had nothing to play
       },
       250ms, 150},
      {"all of it could have played",
       [&](FlushClock& c) {
         c.set_paused(false, t0);
         c.wrote(300, t0);
       },
       400ms, 0},
      {"a pause stops the clock",
       [&](FlushClock& c) {
         c.set_paused(false, t0);
         c.wrote(300, t0);
         c.set_paused(true, t0 + 50ms);
         // 50 ms played before the pause and 50 after resuming: 300 − 100 = 200 at 1100 ms.
         c.set_paused(false, t0 + 1050ms);
       },
       1100ms, 200},
      {"resumed with what it held",
       [&](FlushClock& c) {
         c.wrote(300, t0);
         // Held frames start playing at the resume, so 100 ms later 200 remain.
         c.set_paused(false, t0 + 200ms);
       },
       300ms, 200},
      {"a flush starts over",
       [&](FlushClock& c) {
         c.set_paused(false, t0);
         c.wrote(300, t0);
         c.flushed();
         // The flush drops all 300; of the 80 written at 200 ms, 10 have played by 210 ms.
         c.wrote(80, t0 + 200ms);
       },
       210ms, 70},
  };
  for (const Case& c : cases) {
    FlushClock clock;
    c.steps(clock);
    EXPECT_EQ(clock.unplayed_at_least(kRate, t0 + c.at), c.at_least) << c.name;
  }
}

}  // namespace
}  // namespace vz::audio

// A fresh process's first sound: builds the audio engine as the program's start-up does and plays
// the file named by its argument at once. Writes two readings of the steady clock (nanoseconds) to
// standard output: on entering main and at the play command. Ends by itself once the track is over.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "audio/commands.hpp"
#include "audio/engine.hpp"

int main(int argc, char** argv) {
  using namespace vz::audio;
  const auto entered = std::chrono::steady_clock::now();
  if (argc != 2) return 2;
  auto engine = create_audio_engine();
  if (!engine) return 1;
  const auto asked = std::chrono::steady_clock::now();
  cmd_play_file(**engine, argv[1]);
  const auto ns = [](auto t) { return static_cast<long long>(t.time_since_epoch() / std::chrono::nanoseconds(1)); };
  std::printf("%lld %lld\n", ns(entered), ns(asked));
  std::fflush(stdout);
  for (int i = 0; i < 500 && !(*engine)->player_state_snapshot().finished; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  std::_Exit(0);  // as in the program: no clean-up under live audio threads
}

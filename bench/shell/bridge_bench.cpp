// Reading one posted call against the number of its argument members, up to the bound of a
// message. The fitted complexity is the figure: a reader that looks each key up among the members
// read before it fits N², one that finds it at once fits N. Beside it, the shell's part of one
// poll of the player: its message read, and its answer (a record of the player's state) made
// into the envelope's text.
//
//   build/test/bench/shell/shell_bridge_bench
#include <benchmark/benchmark.h>

#include <string>

#include "audio/engine.hpp"
#include "shell/bridge.hpp"

namespace {

void ReadPollCall(benchmark::State& state) {
  const std::string text = R"({"id":48213,"name":"cmd_get_state","args":{}})";
  for (auto _ : state) {
    auto call = vz::shell::parse_call(text);
    benchmark::DoNotOptimize(call);
  }
}
BENCHMARK(ReadPollCall);

void WritePollAnswer(benchmark::State& state) {
  vz::audio::PlayerState answer{.track_id = "/music/a track.flac", .source = "File"};
  answer.position_seconds = 12.345;
  answer.duration_seconds = 215.04;
  answer.is_playing = true;
  answer.volume = 0.8f;
  for (auto _ : state) {
    auto text = vz::shell::envelope(true, vz::Json(answer));
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(WritePollAnswer);

std::string call_with_members(std::size_t members) {
  std::string text = R"({"name":"cmd_app_info","args":{)";
  for (std::size_t i = 0; i < members; ++i) text += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":0";
  return text + "}}";
}

void ReadCall(benchmark::State& state) {
  const std::string text = call_with_members(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    auto call = vz::shell::parse_call(text);
    benchmark::DoNotOptimize(call);
  }
  state.SetComplexityN(state.range(0));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(ReadCall)->RangeMultiplier(4)->Range(1 << 8, 1 << 16)->Complexity()->Unit(benchmark::kMillisecond);

}  // namespace

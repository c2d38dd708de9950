// Reading one posted call against the number of its argument members, up to the bound of a
// message. The fitted complexity is the figure: a reader that looks each key up among the members
// read before it fits N², one that finds it at once fits N.
//
//   build/test/bench/shell/shell_bridge_bench
#include <benchmark/benchmark.h>

#include <string>

#include "shell/bridge.hpp"

namespace {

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

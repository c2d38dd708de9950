#pragma once
// The smoke run of a bench program (VZ_BENCH_SMOKE=1, as the test command runs every bench): its
// fixtures small and one short round, its figures printed but held to nothing.
#include <cstdlib>
#include <string_view>

namespace vz::bench {

inline bool smoke() {
  const char* value = std::getenv("VZ_BENCH_SMOKE");
  return value != nullptr && std::string_view(value) == "1";
}

// A size: the bench's own, or the smoke run's.
template <class T>
T sized(T value, T smoke_value) {
  return smoke() ? smoke_value : value;
}

}  // namespace vz::bench

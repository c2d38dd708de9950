// Coverage for code that GCC instruments with -fsanitize-coverage=trace-pc: every basic block calls
// __sanitizer_cov_trace_pc, whose return address is hashed into a table of 8-bit counters handed
// to libFuzzer as if a compiler had made it. (libFuzzer's own trace-pc entry point only refuses;
// the build weakens it so this one wins.) Collisions merge a few blocks, which fuzzing tolerates.
#include <cstddef>
#include <cstdint>

#define VZ_UNINSTRUMENTED __attribute__((no_sanitize_coverage, no_sanitize("address", "undefined")))

namespace {

constexpr size_t kCounters = size_t{1} << 18;
uint8_t counters[kCounters];
// One (address, flags) pair per counter; the addresses only need to be distinct.
uintptr_t pc_table[kCounters * 2];

}  // namespace

extern "C" {

void __sanitizer_cov_8bit_counters_init(uint8_t* start, uint8_t* stop);
void __sanitizer_cov_pcs_init(const uintptr_t* start, const uintptr_t* stop);

VZ_UNINSTRUMENTED void __sanitizer_cov_trace_pc() {
  auto pc = reinterpret_cast<uintptr_t>(__builtin_return_address(0));
  pc ^= pc >> 17;
  pc *= 0x9E3779B97F4A7C15ull;
  ++counters[(pc >> 40) & (kCounters - 1)];
}

// GCC also traces float comparisons, which libFuzzer has no hook for.
VZ_UNINSTRUMENTED void __sanitizer_cov_trace_cmpf(float, float) {}
VZ_UNINSTRUMENTED void __sanitizer_cov_trace_cmpd(double, double) {}

}  // extern "C"

namespace {

VZ_UNINSTRUMENTED __attribute__((constructor)) void register_counters() {
  for (size_t i = 0; i < kCounters; ++i) pc_table[2 * i] = i + 1;
  __sanitizer_cov_8bit_counters_init(counters, counters + kCounters);
  __sanitizer_cov_pcs_init(pc_table, pc_table + 2 * kCounters);
}

}  // namespace

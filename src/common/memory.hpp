#pragma once
// Advice to the kernel about large buffers.
#include <sys/mman.h>

#include <cstddef>
#include <cstdint>

namespace vz::memory {

// A buffer of many megabytes that is filled once, front to back, faults in far fewer pages when
// it lies on huge pages. Only advice: where the kernel declines, nothing changes.
inline void advise_huge_pages(const void* data, size_t bytes) {
  constexpr uintptr_t kHuge = 2 * 1024 * 1024;
  const auto at = reinterpret_cast<uintptr_t>(data);
  const uintptr_t begin = (at + kHuge - 1) & ~(kHuge - 1);
  const uintptr_t end = (at + bytes) & ~(kHuge - 1);
  if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

}  // namespace vz::memory

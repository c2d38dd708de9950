// The LRC parser on arbitrary text; what it returns must hold its own promise of order.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "lyrics/lrc.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto doc = vz::lyrics::parse_lrc(std::string_view(reinterpret_cast<const char*>(data), size));
  if (doc) {
    if (doc->lines.empty()) std::abort();
    for (size_t i = 1; i < doc->lines.size(); ++i)
      if (doc->lines[i].timestamp_ms < doc->lines[i - 1].timestamp_ms) std::abort();
  }
  return 0;
}

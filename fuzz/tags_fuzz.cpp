// The tag reader on arbitrary bytes, artwork included.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "metadata/reader.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  (void)vz::metadata::read_track_metadata_bytes(std::string_view(reinterpret_cast<const char*>(data), size), true);
  return 0;
}

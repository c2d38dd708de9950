// The decoder's loop on arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "audio/decoder.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The fuzzer's buffer is copied into a shared vector because the byte source takes it by shared
  // pointer.
  auto bytes = std::make_shared<const std::vector<uint8_t>>(data, data + size);
  (void)vz::audio::decode_loop(vz::audio::bytes_source(std::move(bytes)), [](vz::audio::DecodedChunk&&) { return true; },
                               vz::audio::new_decode_control());
  // The decode result is discarded, so only a crash or sanitizer report fails an input.
  return 0;
}

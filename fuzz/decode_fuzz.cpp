// The whole-track decoder on arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "audio/decoder.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  (void)vz::audio::decode_bytes_to_pcm(std::make_shared<const std::vector<uint8_t>>(data, data + size));
  return 0;
}

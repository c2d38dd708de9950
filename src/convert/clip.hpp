#pragma once
// Whole-track reading for clips and re-encoding, and the 16-bit PCM WAV clip writer.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "audio/decoder.hpp"

namespace vz::convert {

inline constexpr std::string_view kGatedClip = "wallet-gated files can't be clipped without the wallet";
inline constexpr std::string_view kClipTooLong = "the clip is too long for a WAV file (at most 4 GiB of samples)";
inline constexpr size_t kWavHeaderSize = 44;

// A path whose lower-cased text ends in ".wxk" is a container: an open one is decrypted and its
// content decoded, a gated one refused; anything else is decoded as an audio file.
std::expected<audio::DecodedAudio, std::string> read_clip_source(const std::string& path);

// Whole frames [first, end) of the section, or the error texts of an empty or reversed section.
struct FrameRange {
  uint64_t first = 0;
  uint64_t end = 0;
};
std::expected<FrameRange, std::string> clip_frames(double start_sec, double end_sec, size_t sample_count,
                                                   uint16_t channels, uint32_t sample_rate);

// The whole file: the 44-byte header and the samples in 16 bits. A data size that the header's
// 32-bit size fields cannot describe is refused.
std::expected<std::string, std::string> wav_image(std::span<const float> samples, uint16_t channels,
                                                  uint32_t sample_rate);

// Writes the image to a temporary file beside `path` and renames it over `path`.
std::expected<void, std::string> write_wav_clip(const std::string& path, std::span<const float> samples,
                                                uint16_t channels, uint32_t sample_rate);

}  // namespace vz::convert

#pragma once
// What a container will hold: the source file's own bytes ("original" or no quality), or a fresh
// MP3 encoding of the decoded audio at a bit rate chosen from the quality text.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "audio/decoder.hpp"

namespace vz::convert {

struct Payload {
  std::string bytes;
  std::string extension;  // lower case, no dot: the source's own, or "mp3"
};

// None for "" and "original" (after trimming); a number of kbit/s for an unsigned 16-bit decimal
// with an optional "+"; "unknown quality: " + the trimmed text otherwise.
std::expected<std::optional<uint16_t>, std::string> parse_quality(std::string_view quality);

// The bit rate the encoder is given for a quality number: 96, 128, 160, 192, 256 and 320 select
// themselves, every other number 192.
int mp3_bitrate(uint16_t quality);

// The lower-cased extension of the path's last component, "bin" when it has none.
std::string payload_extension(const std::string& path);

// The samples the encoder takes: the first two channels of a wider source, 16-bit.
std::vector<int16_t> encoder_samples(const audio::DecodedAudio& audio);

// Encodes a whole track at `bitrate_kbps` in one call, then flushes without a tag.
std::expected<std::string, std::string> encode_mp3(const audio::DecodedAudio& audio, int bitrate_kbps);

std::expected<Payload, std::string> transcode_for_wxk(const std::string& input, std::string_view quality);

}  // namespace vz::convert

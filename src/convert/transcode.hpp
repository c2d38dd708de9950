#pragma once
// What a container will hold: the source file's own bytes ("original" or no quality), or a fresh
// MP3 encoding of the decoded audio at a bit rate chosen from the quality text.
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "audio/decoder.hpp"

struct lame_global_struct;

namespace vz::convert {

// None for "" and "original" (after trimming); a number of kbit/s for an unsigned 16-bit decimal
// with an optional "+"; "unknown quality: " + the trimmed text otherwise.
std::expected<std::optional<uint16_t>, std::string> parse_quality(std::string_view quality);

// The bit rate the encoder is given for a quality number: 96, 128, 160, 192, 256 and 320 select
// themselves, every other number 192.
int mp3_bitrate(uint16_t quality);

// The lower-cased extension of the path's last component, "bin" when it has none.
std::string payload_extension(const std::string& path);

// The samples the encoder takes from whole frames of `channels`: the first two channels of a
// wider source, 16-bit.
std::vector<int16_t> encoder_samples(std::span<const float> frames, uint16_t channels);

// Where the bytes of a payload go as they are made; a failure stops the work with its text.
using PayloadSink = std::function<std::expected<void, std::string>(std::string_view)>;

// An MP3 encoding fed as the track decodes: LAME's output does not depend on how its input is cut,
// so this gives the bytes of one call over the whole track.
class Mp3Encoder {
 public:
  Mp3Encoder(int bitrate_kbps, PayloadSink sink);
  // Whole frames; the encoder is set up for the channel count and rate of the first call, and
  // every later call is taken in that layout.
  std::expected<void, std::string> encode(std::span<const float> frames, uint16_t channels, uint32_t sample_rate);
  // The flush, without a tag. A track that gave no frames at all is encoded as 2 channels at 44100 Hz.
  std::expected<void, std::string> finish();

 private:
  struct Close {
    void operator()(lame_global_struct* e) const;
  };
  std::expected<void, std::string> set_up(uint16_t channels, uint32_t sample_rate);
  int bitrate_kbps_;
  PayloadSink sink_;
  std::unique_ptr<lame_global_struct, Close> lame_;
  uint16_t channels_ = 0;
  std::string out_;
};

// What a payload will be, known before any of its bytes: the quality asked for, and the extension.
struct PayloadPlan {
  std::optional<uint16_t> quality;  // none: the file's own bytes
  std::string extension;            // lower case, no dot: the source's own, or "mp3"
};
std::expected<PayloadPlan, std::string> plan_payload(const std::string& input, std::string_view quality);

// The payload's bytes in order, handed to `sink` as the source is read or encoded; the source is
// never held whole (a container source is, as it is decrypted whole). A source whose size changes
// while it is read fails with changed_while_read_text().
std::string changed_while_read_text();  // "the file changed while it was read"
std::expected<void, std::string> stream_payload(const std::string& input, const PayloadPlan& plan,
                                                const PayloadSink& sink);
}  // namespace vz::convert

#include "convert/clip.hpp"

#include <algorithm>
#include <limits>

#include "common/files.hpp"
#include "common/numeric.hpp"
#include "common/text_case.hpp"
#include "convert/containers.hpp"
#include "convert/pcm.hpp"

namespace vz::convert {

std::expected<audio::DecodedAudio, std::string> read_clip_source(const std::string& path) {
  const std::string lower = text::unicode_lower(path);
  if (lower.size() > 3 && lower.ends_with(".wxk")) {
    auto file = read_wxk_file(path);
    if (!file) return std::unexpected(std::move(file).error());
    if (!file->key) return std::unexpected(std::string(kGatedClip));
    auto plaintext = decrypt_all_chunks(file->container, file->key->span());
    if (!plaintext) return std::unexpected(std::move(plaintext).error());
    return audio::decode_bytes_to_pcm(std::move(*plaintext));
  }
  return audio::decode_file_to_pcm(path);
}

std::expected<FrameRange, std::string> clip_frames(double start_sec, double end_sec, size_t sample_count,
                                                   uint16_t channels, uint32_t sample_rate) {
  if (!(start_sec < end_sec)) return std::unexpected("clip end must be after start");
  const uint64_t c = channels == 0 ? 1 : channels;
  const uint64_t frames = sample_count / c;
  const double rate = sample_rate;
  const uint64_t first = saturate_cast<uint64_t>(std::max(start_sec, 0.0) * rate);
  const uint64_t end = std::min(saturate_cast<uint64_t>(end_sec * rate), frames);
  if (first >= end) return std::unexpected("selected section is empty");
  return FrameRange{first, end};
}

namespace {

void put_u16(std::string& out, uint16_t v) {
  out.push_back(static_cast<char>(v & 0xff));
  out.push_back(static_cast<char>(v >> 8));
}
void put_u32(std::string& out, uint32_t v) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<char>((v >> shift) & 0xff));
}

}  // namespace

std::expected<std::string, std::string> wav_image(std::span<const float> samples, uint16_t channels,
                                                  uint32_t sample_rate) {
  // The RIFF size field holds the data size plus 36.
  constexpr uint64_t kMaxData = std::numeric_limits<uint32_t>::max() - 36;
  const uint64_t data_size = uint64_t{2} * samples.size();
  if (data_size > kMaxData) return std::unexpected(std::string(kClipTooLong));
  const auto block_align = static_cast<uint16_t>(channels * 2u);
  std::string out;
  out.reserve(kWavHeaderSize + data_size);
  out += "RIFF";
  put_u32(out, static_cast<uint32_t>(data_size + 36));
  out += "WAVEfmt ";
  put_u32(out, 16);
  put_u16(out, 1);
  put_u16(out, channels);
  put_u32(out, sample_rate);
  put_u32(out, sample_rate * uint32_t{block_align});
  put_u16(out, block_align);
  put_u16(out, 16);
  out += "data";
  put_u32(out, static_cast<uint32_t>(data_size));
  for (float sample : samples) put_u16(out, static_cast<uint16_t>(pcm16(sample)));
  return out;
}

std::expected<void, std::string> write_wav_clip(const std::string& path, std::span<const float> samples,
                                                uint16_t channels, uint32_t sample_rate) {
  auto image = wav_image(samples, channels, sample_rate);
  if (!image) return std::unexpected(std::move(image).error());
  if (auto written = files::atomic_write(path, *image); !written)
    return std::unexpected("write " + path + ": " + written.error());
  return {};
}

}  // namespace vz::convert

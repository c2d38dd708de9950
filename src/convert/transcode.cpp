#include "convert/transcode.hpp"

#include <lame/lame.h>

#include <array>
#include <functional>
#include <limits>
#include <memory>

#include "common/files.hpp"
#include "common/text.hpp"
#include "common/text_case.hpp"
#include "convert/clip.hpp"
#include "convert/pcm.hpp"

namespace vz::convert {

std::expected<std::optional<uint16_t>, std::string> parse_quality(std::string_view quality) {
  const std::string_view q = text::trim(quality);
  if (q.empty() || q == "original") return std::nullopt;
  auto unknown = [&] { return std::unexpected("unknown quality: " + std::string(q)); };
  std::string_view digits = q.starts_with('+') ? q.substr(1) : q;
  if (digits.empty()) return unknown();
  uint32_t value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return unknown();
    value = value * 10 + static_cast<uint32_t>(c - '0');
    if (value > std::numeric_limits<uint16_t>::max()) return unknown();
  }
  return static_cast<uint16_t>(value);
}

int mp3_bitrate(uint16_t quality) {
  static constexpr std::array<int, 8> kTable = {96, 128, 160, 192, 192, 256, 192, 320};
  if (quality < 96 || quality > 320 || (quality - 96) % 32 != 0) return 192;
  return kTable[(quality - 96) / 32];
}

std::string payload_extension(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  const std::string_view name = std::string_view(path).substr(slash == std::string::npos ? 0 : slash + 1);
  const size_t dot = name.rfind('.');
  if (name == ".." || dot == std::string_view::npos || dot == 0) return "bin";
  const std::string_view extension = name.substr(dot + 1);
  if (!text::is_valid_utf8(extension)) return "bin";
  return text::unicode_lower(extension);
}

std::vector<int16_t> encoder_samples(const audio::DecodedAudio& audio) {
  const std::vector<float>& in = audio.samples;
  std::vector<int16_t> out;
  if (audio.channels > 2) {
    const size_t frames = in.size() / audio.channels;
    out.reserve(frames * 2);
    for (size_t j = 0; j < frames; ++j) {
      out.push_back(pcm16(in[j * audio.channels]));
      out.push_back(pcm16(in[j * audio.channels + 1]));
    }
  } else {
    out.reserve(in.size());
    for (float x : in) out.push_back(pcm16(x));
  }
  return out;
}

namespace {

std::string setup_error(int code) {
  switch (code) {
    case -1: return "Generic";
    case -10: return "NoMem";
    case -11: return "BadBRate";
    case -12: return "BadSampleFreq";
    case -13: return "InternalError";
    default: return "Other(" + std::to_string(code) + ")";
  }
}

std::string encode_error(int code) {
  switch (code) {
    case -1: return "BufferTooSmall";
    case -2: return "NoMem";
    case -3: return "InvalidState";
    case -4: return "PsychoAcoustic";
    default: return "Other(" + std::to_string(code) + ")";
  }
}

struct LameClose {
  void operator()(lame_global_flags* e) const { lame_close(e); }
};

// The flush writes at most this much.
constexpr size_t kFlushRoom = 7200;

}  // namespace

std::expected<std::string, std::string> encode_mp3(const audio::DecodedAudio& audio, int bitrate_kbps) {
  std::vector<int16_t> pcm = encoder_samples(audio);
  const bool stereo = audio.channels >= 2;
  const size_t frames = stereo ? pcm.size() / 2 : pcm.size();
  const size_t capacity = frames * 5 / 4 + kFlushRoom;
  if (capacity > static_cast<size_t>(std::numeric_limits<int>::max()))
    return std::unexpected("the track is too long to encode in one piece");

  std::unique_ptr<lame_global_flags, LameClose> encoder(lame_init());
  if (!encoder) return std::unexpected("could not initialise the MP3 encoder");
  lame_global_flags* e = encoder.get();
  const uint32_t rate = std::min<uint32_t>(audio.sample_rate, std::numeric_limits<int32_t>::max());
  // In this order, stopping at the first that fails.
  const std::array<std::function<int()>, 5> setup = {
      [&] { return lame_set_num_channels(e, stereo ? 2 : 1); },
      [&] { return lame_set_in_samplerate(e, static_cast<int>(rate)); },
      [&] { return lame_set_brate(e, bitrate_kbps); },
      [&] { return lame_set_quality(e, 0); },
      [&] { return lame_init_params(e); },
  };
  for (const auto& step : setup) {
    if (const int code = step(); code < 0) return std::unexpected(setup_error(code));
  }

  std::string out(capacity, '\0');
  auto* buffer = reinterpret_cast<unsigned char*>(out.data());
  const int n = static_cast<int>(frames);
  const int written = stereo ? lame_encode_buffer_interleaved(e, pcm.data(), n, buffer, static_cast<int>(capacity))
                             : lame_encode_buffer(e, pcm.data(), nullptr, n, buffer, static_cast<int>(capacity));
  if (written < 0) return std::unexpected(encode_error(written));
  size_t length = static_cast<size_t>(written);
  if (out.size() - length < kFlushRoom) out.resize(out.size() + kFlushRoom);
  const int flushed = lame_encode_flush_nogap(e, reinterpret_cast<unsigned char*>(out.data()) + length,
                                              static_cast<int>(out.size() - length));
  if (flushed < 0) return std::unexpected(encode_error(flushed));
  out.resize(length + static_cast<size_t>(flushed));
  return out;
}

std::expected<Payload, std::string> transcode_for_wxk(const std::string& input, std::string_view quality) {
  auto q = parse_quality(quality);
  if (!q) return std::unexpected(std::move(q).error());
  if (!*q) {
    auto bytes = files::read_file(input);
    if (!bytes) return std::unexpected("read " + input + ": " + bytes.error());
    return Payload{std::move(*bytes), payload_extension(input)};
  }
  auto audio = read_clip_source(input);
  if (!audio) return std::unexpected(std::move(audio).error());
  auto mp3 = encode_mp3(*audio, mp3_bitrate(**q));
  if (!mp3) return std::unexpected(std::move(mp3).error());
  return Payload{std::move(*mp3), "mp3"};
}

}  // namespace vz::convert

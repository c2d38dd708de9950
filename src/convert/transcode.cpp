/*
 * Decides and produces a container's payload. plan_payload turns the quality text into either the
 * source's own bytes under its own extension, or an MP3 at a chosen bit rate. stream_payload
 * copies the file to the sink in pieces for the first case. For the second it decodes the file and
 * feeds each decoded block through Mp3Encoder, whose output goes to the same sink. Mp3Encoder sets
 * LAME up on its first encode, converts frames to 16-bit in pieces, and releases LAME once
 * finish() flushes it. Both paths compare the source's size before and after reading, to refuse a
 * file that changed on the way.
 */
#include "convert/transcode.hpp"

#include <lame/lame.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <functional>
#include <limits>
#include <memory>
#include <optional>

#include "common/files.hpp"
#include "common/text.hpp"
#include "common/text_case.hpp"
#include "convert/clip.hpp"
#include "convert/pcm.hpp"

namespace vz::convert {

// "+320" gives 320. "65536", "-1", "+" and "12a" all give the unknown-quality text.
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
    // Checked after each digit, so the value never exceeds 65535 * 10 + 9 and cannot wrap the
    // 32-bit total.
    if (value > std::numeric_limits<uint16_t>::max()) return unknown();
  }
  return static_cast<uint16_t>(value);
}

// A multiple of 32 from 96 to 320 indexes the table: 224 is index 4, which gives 192. A number
// such as 200 that is not on that grid also gives 192.
int mp3_bitrate(uint16_t quality) {
  static constexpr std::array<int, 8> kTable = {96, 128, 160, 192, 192, 256, 192, 320};
  if (quality < 96 || quality > 320 || (quality - 96) % 32 != 0) return 192;
  return kTable[(quality - 96) / 32];
}

// "music/Song.FLAC" gives "flac". ".bashrc" (dot first), "README" and ".." give "bin". Only the
// text after the last slash is searched, so "a.b/c" also gives "bin".
std::string payload_extension(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  const std::string_view name = std::string_view(path).substr(slash == std::string::npos ? 0 : slash + 1);
  const size_t dot = name.rfind('.');
  if (name == ".." || dot == std::string_view::npos || dot == 0) return "bin";
  const std::string_view extension = name.substr(dot + 1);
  if (!text::is_valid_utf8(extension)) return "bin";
  return text::unicode_lower(extension);
}

// Wider sources keep channels 0 and 1 of each whole frame, and a trailing partial frame is
// dropped. With 6 channels, 12 floats give 2 frames and 4 samples. Mono and stereo input is
// converted whole through pcm16_block.
std::vector<int16_t> encoder_samples(std::span<const float> frames, uint16_t channels) {
  std::vector<int16_t> out;
  if (channels > 2) {
    const size_t count = frames.size() / channels;
    out.reserve(count * 2);
    for (size_t j = 0; j < count; ++j) {
      out.push_back(pcm16(frames[j * channels]));
      out.push_back(pcm16(frames[j * channels + 1]));
    }
  } else {
    out.resize(frames.size());
    pcm16_block(frames, out.data());
  }
  return out;
}

namespace {

// Names for the negative codes of the setup calls below. An unlisted code keeps its number, as
// "Other(-7)".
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

// Names for the negative counts the encode and flush calls return.
std::string encode_error(int code) {
  switch (code) {
    case -1: return "BufferTooSmall";
    case -2: return "NoMem";
    case -3: return "InvalidState";
    case -4: return "PsychoAcoustic";
    default: return "Other(" + std::to_string(code) + ")";
  }
}

// The flush writes at most this much.
constexpr size_t kFlushRoom = 7200;
// Frames given to the encoder in one call.
constexpr size_t kPieceFrames = 65536;
// The file's own bytes are passed on in pieces of this size.
constexpr size_t kReadPiece = 256 * 1024;

}  // namespace

// The unique_ptr deleter: the encoder handle is released through lame_close.
void Mp3Encoder::Close::operator()(lame_global_struct* e) const { lame_close(e); }

Mp3Encoder::Mp3Encoder(int bitrate_kbps, PayloadSink sink) : bitrate_kbps_(bitrate_kbps), sink_(std::move(sink)) {}

// Three or more channels are encoded as stereo, since encoder_samples hands over only the first
// two.
std::expected<void, std::string> Mp3Encoder::set_up(uint16_t channels, uint32_t sample_rate) {
  lame_.reset(lame_init());
  if (!lame_) return std::unexpected("could not initialise the MP3 encoder");
  lame_global_flags* e = lame_.get();
  channels_ = channels;
  const bool stereo = channels >= 2;
  // Clamped so the cast to int below cannot turn a very large rate negative.
  const uint32_t rate = std::min<uint32_t>(sample_rate, std::numeric_limits<int32_t>::max());
  // In this order, stopping at the first that fails.
  const std::array<std::function<int()>, 5> setup = {
      [&] { return lame_set_num_channels(e, stereo ? 2 : 1); },
      [&] { return lame_set_in_samplerate(e, static_cast<int>(rate)); },
      [&] { return lame_set_brate(e, bitrate_kbps_); },
      [&] { return lame_set_quality(e, 0); },
      [&] { return lame_init_params(e); },
  };
  // A failing step releases the handle, so the next encode() or finish() runs the whole setup
  // again.
  for (const auto& step : setup) {
    if (const int code = step(); code < 0) {
      lame_.reset();
      return std::unexpected(setup_error(code));
    }
  }
  return {};
}

// Only the first call's channel count is kept in channels_. Later `channels` and `sample_rate` are
// not read once LAME is set up.
std::expected<void, std::string> Mp3Encoder::encode(std::span<const float> frames, uint16_t channels,
                                                    uint32_t sample_rate) {
  if (!lame_) {
    if (auto ready = set_up(channels, sample_rate); !ready) return ready;
  }
  const bool stereo = channels_ >= 2;
  const size_t width = std::max<size_t>(channels_, 1);
  // `at` counts floats. For stereo, 150000 frames are 300000 floats, fed as 131072, 131072 and
  // 37856.
  for (size_t at = 0; at < frames.size(); at += kPieceFrames * width) {
    std::vector<int16_t> pcm =
        encoder_samples(frames.subspan(at, std::min(kPieceFrames * width, frames.size() - at)), channels_);
    const size_t count = stereo ? pcm.size() / 2 : pcm.size();
    // count * 5 / 4 + 7200: for 65536 frames that is 81920 + 7200 = 89120 bytes.
    const size_t capacity = count * 5 / 4 + kFlushRoom;
    out_.resize(capacity);
    auto* buffer = reinterpret_cast<unsigned char*>(out_.data());
    const int n = static_cast<int>(count);
    // Stereo samples go interleaved. Mono passes one channel and a null right channel.
    const int written = stereo ? lame_encode_buffer_interleaved(lame_.get(), pcm.data(), n, buffer, static_cast<int>(capacity))
                               : lame_encode_buffer(lame_.get(), pcm.data(), nullptr, n, buffer, static_cast<int>(capacity));
    if (written < 0) return std::unexpected(encode_error(written));
    // A call may give no bytes while LAME holds frames back, and the sink is then not called.
    if (written > 0) {
      if (auto taken = sink_({out_.data(), static_cast<size_t>(written)}); !taken) return taken;
    }
  }
  return {};
}

// A track that gave no frames is set up here, so the flush still runs on an initialised encoder.
std::expected<void, std::string> Mp3Encoder::finish() {
  if (!lame_) {
    if (auto ready = set_up(2, 44100); !ready) return ready;
  }
  out_.resize(kFlushRoom);
  const int flushed = lame_encode_flush_nogap(lame_.get(), reinterpret_cast<unsigned char*>(out_.data()),
                                              static_cast<int>(out_.size()));
  // Released whatever the flush returned, so a later encode() starts a fresh setup.
  lame_.reset();
  if (flushed < 0) return std::unexpected(encode_error(flushed));
  if (flushed > 0) return sink_({out_.data(), static_cast<size_t>(flushed)});
  return {};
}

// Any number, 0 included, means MP3 with extension "mp3". mp3_bitrate(0) gives 192. No quality
// keeps the source's extension.
std::expected<PayloadPlan, std::string> plan_payload(const std::string& input, std::string_view quality) {
  auto q = parse_quality(quality);
  if (!q) return std::unexpected(std::move(q).error());
  return PayloadPlan{*q, *q ? std::string("mp3") : payload_extension(input)};
}

namespace {

// The size of the file `fd` reads, or of the file at `path`; none when it cannot be told.
std::optional<off_t> size_of(int fd) {
  struct stat st{};
  return ::fstat(fd, &st) == 0 ? std::optional<off_t>(st.st_size) : std::nullopt;
}

std::optional<off_t> size_at(const std::string& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0 ? std::optional<off_t>(st.st_size) : std::nullopt;
}

}  // namespace

std::string changed_while_read_text() { return "the file changed while it was read"; }

std::expected<void, std::string> stream_payload(const std::string& input, const PayloadPlan& plan,
                                                const PayloadSink& sink) {
  if (!plan.quality) {
    auto opened = files::open_regular_file(input);
    if (!opened) return std::unexpected("read " + input + ": " + opened.error());
    // Closes the descriptor on every return below.
    struct Closing {
      int fd;
      ~Closing() { ::close(fd); }
    } const file{*opened};
    const int fd = file.fd;
    // A file written while it is read (cut short, or still being copied in) would be sealed as
    // neither its old nor its new content: what was read must be the whole file, of one size.
    const std::optional<off_t> size = size_of(fd);
    off_t read_bytes = 0;
    std::string piece(kReadPiece, '\0');
    for (;;) {
      // An interrupted read is retried. Any other error ends with the system's text.
      const ssize_t n = ::read(fd, piece.data(), piece.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return std::unexpected("read " + input + ": " + files::os_error_text(errno));
      if (n == 0) break;
      read_bytes += n;
      // Fails as soon as more bytes arrive than the starting size, without waiting for end of
      // file.
      if (size && read_bytes > *size) return std::unexpected(changed_while_read_text());
      if (auto taken = sink({piece.data(), static_cast<size_t>(n)}); !taken) return taken;
    }
    // A file of 1000 bytes that ends after 900, or whose size differs by the end, is refused.
    if (size && (read_bytes != *size || size_of(fd) != size)) return std::unexpected(changed_while_read_text());
    return {};
  }
  // The decoder reads the file itself: its size before and after tells of a change on the way.
  const std::optional<off_t> size = size_at(input);
  Mp3Encoder encoder(mp3_bitrate(*plan.quality), sink);
  FrameRun run;
  std::optional<std::string> failure;
  // Returning false stops the decode. The encoder's error is kept, because the decoder's own
  // result cannot carry it.
  auto decoded = decode_clip_source(input, [&](audio::DecodedChunk&& chunk) {
    const std::span<const float> frames = run.frames(chunk);
    if (auto encoded = encoder.encode(frames, run.channels(), run.sample_rate()); !encoded) {
      failure = std::move(encoded).error();
      return false;
    }
    return true;
  });
  // Checked before the decode result, so a file that changed reports the change rather than
  // whatever decode error followed from it.
  if (size && size_at(input) != size) return std::unexpected(changed_while_read_text());
  if (!decoded) return std::unexpected(std::move(decoded).error());
  if (failure) return std::unexpected(std::move(*failure));
  if (auto finished = encoder.finish(); !finished) return finished;
  // Checked again after the flush, which can call the sink and so takes time while the file stays
  // open to change.
  if (size && size_at(input) != size) return std::unexpected(changed_while_read_text());
  return {};
}

}  // namespace vz::convert

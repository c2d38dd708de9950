#pragma once
// Reading a clip or encoding source as it decodes, and the 16-bit PCM WAV clip writer.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "audio/decoder.hpp"
#include "common/files.hpp"

namespace vz::convert {

inline constexpr std::string_view kGatedClip = "wallet-gated files can't be clipped without the wallet";
inline constexpr std::string_view kClipTooLong = "the clip is too long for a WAV file (at most 4 GiB of samples)";
inline constexpr size_t kWavHeaderSize = 44;

// A path with the container extension is a container: an open one is decrypted and its
// content decoded, a gated one refused; anything else is decoded from the file as it is read,
// which must be a regular file. Every decoded chunk goes to `sink` in order; the decode stops
// early, with success, when the sink answers false.
std::expected<void, std::string> decode_clip_source(const std::string& path, const audio::ChunkSink& sink);

// The samples of a run of chunks as whole frames. The layout is the first chunk's: later chunks
// are taken as the continuation of one interleaved run in that layout.
class FrameRun {
 public:
  // The whole frames this chunk completes (a part of a frame waits for the next chunk).
  std::span<const float> frames(const audio::DecodedChunk& chunk);
  bool started() const { return started_; }
  uint16_t channels() const { return channels_; }  // as decoded; 0 counts as 1 frame-wise
  uint32_t sample_rate() const { return sample_rate_; }
  size_t frame_width() const { return channels_ == 0 ? 1 : channels_; }

 private:
  bool started_ = false;
  uint16_t channels_ = 2;
  uint32_t sample_rate_ = 44100;
  std::vector<float> carry_;
  std::vector<float> joined_;
};

inline constexpr std::string_view kClipReversed = "clip end must be after start";
inline constexpr std::string_view kClipEmpty = "selected section is empty";

// The section [start_sec, end_sec) of a decode, cut from its chunks as they come: from the frame
// at the start (a start before 0 counts as 0) to the one at the end mark, both at the first
// chunk's rate, or to the end of the decode when that comes first.
class ClipSection {
 public:
  // kClipReversed unless the start is before the end.
  static std::expected<ClipSection, std::string> create(double start_sec, double end_sec);
  // The whole frames of this chunk that lie in the section; empty when none does.
  std::span<const float> cut(const audio::DecodedChunk& chunk);
  // The layout of what cut() gives.
  const FrameRun& run() const { return run_; }

 private:
  ClipSection(double start_sec, double end_sec) : start_sec_(start_sec), end_sec_(end_sec) {}
  double start_sec_;
  double end_sec_;
  FrameRun run_;
  uint64_t first_ = 0;
  uint64_t end_ = 0;
  uint64_t frame_ = 0;  // the frames of the decode before this chunk
};

// The 44-byte header for `data_size` bytes of samples; a size that its 32-bit fields cannot
// describe is refused.
std::expected<std::string, std::string> wav_header(uint64_t data_size, uint16_t channels, uint32_t sample_rate);

// A WAV file written as its samples come: to a temporary file beside the path, its sizes filled in
// and renamed over the path by commit(); a path that is a symbolic link is written through to its
// target. Failures to write read "write {path}: {system text}".
class WavWriter {
 public:
  static std::expected<WavWriter, std::string> create(const std::string& path, uint16_t channels,
                                                      uint32_t sample_rate);
  std::expected<void, std::string> write(std::span<const float> samples);
  std::expected<void, std::string> commit();

 private:
  WavWriter(std::string path, files::AtomicWriter file, uint16_t channels, uint32_t sample_rate);
  std::expected<void, std::string> flush();
  std::string failed(const std::string& text) const { return "write " + path_ + ": " + text; }
  std::string path_;
  files::AtomicWriter file_;
  uint16_t channels_;
  uint32_t sample_rate_;
  uint64_t data_size_ = 0;
  std::string pending_;
  std::vector<int16_t> block_;  // a block's values before they are laid out little-endian
};

}  // namespace vz::convert

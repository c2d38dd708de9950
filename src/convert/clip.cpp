/*
 * Turns a source audio file into a cut WAV clip. decode_clip_source streams decoded chunks to a
 * sink, taken either from a container's decrypted plaintext or from a plain file read through a
 * descriptor. FrameRun regroups each chunk's samples into whole interleaved frames. ClipSection
 * keeps only the frames inside a time window. WavWriter converts floats to 16-bit PCM in pieces of
 * about one MiB through an atomic file writer: create lays down a header with zero sizes, write
 * may follow any number of times, and commit flushes, rewrites the header with the real sizes and
 * commits the file.
 */
#include "convert/clip.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

#include "audio/media_source.hpp"
#include "common/numeric.hpp"
#include "convert/containers.hpp"
#include "convert/pcm.hpp"
#include "metadata/audio_files.hpp"

namespace vz::convert {

std::expected<void, std::string> decode_clip_source(const std::string& path, const audio::ChunkSink& sink) {
  const audio::DecodeControl control = audio::new_decode_control();
  if (metadata::is_container_file(path)) {
    Plaintext plaintext;
    {  // only the plaintext is kept while it decodes
      auto file = read_wxk_for_opening(path);
      if (!file) return std::unexpected(std::move(file).error());
      // A container read without a key fails with kGatedClip instead of being decoded.
      if (!file->key) return std::unexpected(std::string(kGatedClip));
      auto opened = decrypt_all_chunks(std::move(file->container), file->key->span());
      if (!opened) return std::unexpected(std::move(opened).error());
      plaintext = std::move(*opened);
    }
    return audio::decode_loop(audio::bytes_source(std::move(plaintext)), sink, control);
  }
  auto fd = files::open_regular_file(path);
  if (!fd) return std::unexpected(std::move(fd).error());
  // Read through the decoder's read-ahead, never held whole.
  return audio::decode_loop(audio::descriptor_source(*fd), sink, control);
}

std::span<const float> FrameRun::frames(const audio::DecodedChunk& chunk) {
  // Only the first chunk sets channels_ and sample_rate_; later chunks' values are not read.
  if (!started_) {
    started_ = true;
    channels_ = chunk.channels;
    sample_rate_ = chunk.sample_rate;
  }
  const size_t width = frame_width();
  // A chunk with nothing carried and a whole number of frames is returned as it is, with no copy.
  if (carry_.empty() && chunk.samples.size() % width == 0) return chunk.samples;
  joined_.assign(carry_.begin(), carry_.end());
  joined_.insert(joined_.end(), chunk.samples.begin(), chunk.samples.end());
  // Samples past the last whole frame wait in carry_ for the next chunk. Example: width 2, nothing
  // carried and 5 samples give 4 returned and 1 carried. The returned span points into joined_ and
  // changes on the next call.
  const size_t whole = joined_.size() / width * width;
  carry_.assign(joined_.begin() + static_cast<ptrdiff_t>(whole), joined_.end());
  joined_.resize(whole);
  return joined_;
}

std::expected<ClipSection, std::string> ClipSection::create(double start_sec, double end_sec) {
  // The negated comparison also rejects NaN bounds.
  if (!(start_sec < end_sec)) return std::unexpected(std::string(kClipReversed));
  return ClipSection(start_sec, end_sec);
}

std::span<const float> ClipSection::cut(const audio::DecodedChunk& chunk) {
  const bool opening = !run_.started();
  const std::span<const float> frames = run_.frames(chunk);
  if (opening) {
    const double rate = run_.sample_rate();
    // The bounds are fixed at the first chunk, once the sample rate is known; a negative start
    // counts from 0. Example: 1.5 s to 2 s at 44100 Hz gives frames 66150 up to 88200.
    first_ = saturate_cast<uint64_t>(std::max(start_sec_, 0.0) * rate);
    end_ = saturate_cast<uint64_t>(end_sec_ * rate);
  }
  const size_t width = run_.frame_width();
  const uint64_t at = frame_;
  frame_ += frames.size() / width;
  // The window [first_, end_) is intersected with this chunk's frames [at, frame_). Example: a
  // chunk of frames 65536 to 131072 with the window above yields 22050 frames starting 614 frames
  // in; no overlap yields an empty span.
  const uint64_t from = std::max(first_, at);
  const uint64_t to = std::min(end_, frame_);
  if (from >= to) return {};
  return frames.subspan((from - at) * width, (to - from) * width);
}

namespace {

// The RIFF size field holds the data size plus 36.
constexpr uint64_t kMaxData = std::numeric_limits<uint32_t>::max() - 36;
// Samples are handed to the file in pieces of about this many bytes.
constexpr size_t kWritePiece = 1 << 20;

void put_u16(std::string& out, uint16_t v) {
  out.push_back(static_cast<char>(v & 0xff));
  out.push_back(static_cast<char>(v >> 8));
}
void put_u32(std::string& out, uint32_t v) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<char>((v >> shift) & 0xff));
}

}  // namespace

std::expected<std::string, std::string> wav_header(uint64_t data_size, uint16_t channels, uint32_t sample_rate) {
  // The RIFF size field must hold data_size + 36 in 32 bits.
  if (data_size > kMaxData) return std::unexpected(std::string(kClipTooLong));
  // Each frame holds two bytes per channel, as the format is 16-bit PCM.
  const auto block_align = static_cast<uint16_t>(channels * 2u);
  std::string out;
  out.reserve(kWavHeaderSize);
  out += "RIFF";
  put_u32(out, static_cast<uint32_t>(data_size + 36));
  out += "WAVEfmt ";
  put_u32(out, 16);
  put_u16(out, 1);
  put_u16(out, channels);
  put_u32(out, sample_rate);
  // Bytes per second: 44100 Hz stereo gives 176400.
  put_u32(out, sample_rate * uint32_t{block_align});
  put_u16(out, block_align);
  put_u16(out, 16);
  out += "data";
  put_u32(out, static_cast<uint32_t>(data_size));
  return out;
}

WavWriter::WavWriter(std::string path, files::AtomicWriter file, uint16_t channels, uint32_t sample_rate)
    : path_(std::move(path)), file_(std::move(file)), channels_(channels), sample_rate_(sample_rate) {}

std::expected<WavWriter, std::string> WavWriter::create(const std::string& path, uint16_t channels,
                                                        uint32_t sample_rate) {
  auto file = files::AtomicWriter::create(path, {.follow_link = true});
  if (!file) return std::unexpected("write " + path + ": " + file.error());
  WavWriter writer(path, std::move(*file), channels, sample_rate);
  // The sizes are filled in once the samples are all written.
  writer.pending_ = *wav_header(0, channels, sample_rate);
  return writer;
}

std::expected<void, std::string> WavWriter::write(std::span<const float> samples) {
  // Each sample takes two bytes; comparing against the room left keeps data_size_ within kMaxData
  // without overflow, and rejects the whole span before any of it is written.
  if (uint64_t{2} * samples.size() > kMaxData - data_size_) return std::unexpected(std::string(kClipTooLong));
  data_size_ += uint64_t{2} * samples.size();
  // Converted a block at a time, then laid out little-endian in the piece handed to the file.
  while (!samples.empty()) {
    // The number of samples that fit before pending_ reaches kWritePiece, at least 1 so the loop
    // always advances. Example: with only the 44-byte header pending, 524266 samples fit.
    const size_t room = (kWritePiece - std::min(pending_.size(), kWritePiece)) / 2;
    const size_t n = std::min(samples.size(), std::max<size_t>(room, 1));
    block_.resize(n);
    pcm16_block(samples.first(n), block_.data());
    const size_t at = pending_.size();
    pending_.resize(at + 2 * n);
    // On a little-endian host the 16-bit samples already have the file's byte order.
    if constexpr (std::endian::native == std::endian::little) {
      std::memcpy(pending_.data() + at, block_.data(), 2 * n);
    } else {
      for (size_t i = 0; i < n; ++i) {
        pending_[at + 2 * i] = static_cast<char>(static_cast<uint16_t>(block_[i]) & 0xff);
        pending_[at + 2 * i + 1] = static_cast<char>(static_cast<uint16_t>(block_[i]) >> 8);
      }
    }
    samples = samples.subspan(n);
    if (pending_.size() >= kWritePiece) {
      if (auto written = flush(); !written) return written;
    }
  }
  return {};
}

std::expected<void, std::string> WavWriter::flush() {
  auto written = file_.write(pending_);
  // pending_ is emptied whether or not the write succeeded.
  pending_.clear();
  if (!written) return std::unexpected(failed(written.error()));
  return {};
}

std::expected<void, std::string> WavWriter::commit() {
  if (auto written = flush(); !written) return written;
  // The header at offset 0 is rewritten only after every sample is flushed; wav_header cannot fail
  // here, as write keeps data_size_ within kMaxData.
  if (auto sized = file_.write_at(0, *wav_header(data_size_, channels_, sample_rate_)); !sized)
    return std::unexpected(failed(sized.error()));
  if (auto done = file_.commit(); !done) return std::unexpected(failed(done.error()));
  return {};
}

}  // namespace vz::convert

#pragma once
// The decoder: probes a source by its content, picks the first audio track with a codec, publishes
// its duration and turns its packets into interleaved 32-bit float chunks. FFmpeg does the
// demultiplexing and decoding, limited to the listed containers and never opening anything else.
#include <atomic>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "audio/chunk_channel.hpp"
#include "audio/engine.hpp"
#include "audio/media_source.hpp"

namespace vz::audio {

struct DecodeControl {
  std::optional<double> start_at;
  std::shared_ptr<std::atomic<uint32_t>> duration_ms;
  std::shared_ptr<const std::atomic<uint64_t>> generation;
  uint64_t my_generation = 0;
  // Told where a start position landed, in seconds, when the first sample played comes after it.
  std::function<void(double)> landed;

  bool retired() const { return generation->load() != my_generation; }
};

// Where the chunks go; false when nobody takes them any more.
using ChunkSink = std::function<bool(DecodedChunk&&)>;

// Runs until the end of the stream (success), a change of generation (success), a sink that is
// gone (success), or a failure, whose display text is returned.
std::expected<void, std::string> decode_loop(std::unique_ptr<MediaSource> source, const ChunkSink& sink,
                                             const DecodeControl& control);

// The body of a playback's decoder thread; a failure ends in one "decode error: " line.
void run_decoder_thread(DecodeControl control, ChunkChannel::Sender sender, PlaybackSource source);

// A control of its own: no start position, never retired.
DecodeControl new_decode_control();

}  // namespace vz::audio

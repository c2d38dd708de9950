#include <algorithm>
#include <cmath>

#include "audio/decoder.hpp"
#include "audio/engine.hpp"
#include "audio/pump.hpp"
#include "common/runtime.hpp"

namespace vz::audio {

namespace {

// What a decoder may hold ahead of its pump, in samples (about ten seconds of 48 kHz stereo).
constexpr size_t kChannelSamples = 10 * 48000 * 2;

void spawn_unnamed(std::function<void()> body) {
  try {
    spawn_thread("", std::move(body)).detach();
  } catch (const BrokenInvariant&) {
    broken_invariant("failed to spawn thread");
  }
}

}  // namespace

void launch_playback_threads(const SharedCells& cells, PlaybackStart start) {
  auto [sender, receiver] = ChunkChannel::make(kChannelSamples);
  DecodeControl control{start.start_at, std::shared_ptr<std::atomic<uint32_t>>(cells, &cells->duration_ms),
                        std::shared_ptr<const std::atomic<uint64_t>>(cells, &cells->generation), start.generation};
  // Taken under the queue's lock, as a start sets the offset: a retired decoder's word is lost.
  control.landed = [cells, generation = start.generation](double seconds) {
    std::lock_guard lock(cells->sample_queue.mutex);
    if (cells->generation.load() == generation)
      cells->start_offset_ms.store(static_cast<uint32_t>(std::clamp(std::trunc(seconds * 1000.0), 0.0, 4294967295.0)));
  };
  const uint32_t out_rate = cells->device_rate.load();
  const uint32_t out_channels = std::max<uint32_t>(cells->device_channels.load(), 1);
  auto decoder_state = std::make_shared<std::tuple<DecodeControl, ChunkChannel::Sender, PlaybackSource>>(
      std::move(control), std::move(sender), std::move(start.source));
  spawn_unnamed([decoder_state] {
    auto& [ctl, tx, src] = *decoder_state;
    run_decoder_thread(std::move(ctl), std::move(tx), std::move(src));
  });
  auto rx = std::make_shared<ChunkChannel::Receiver>(std::move(receiver));
  spawn_unnamed([rx, cells, generation = start.generation, out_rate, out_channels] {
    run_resample_pump(std::move(*rx), cells, generation, out_rate, out_channels);
  });
}

}  // namespace vz::audio

#include "audio/pump.hpp"

#include <algorithm>
#include <optional>

#include "audio/resample.hpp"

namespace vz::audio {

void run_resample_pump(ChunkChannel::Receiver receiver, SharedCells cells, uint64_t my_generation,
                       uint32_t out_rate, uint32_t out_channels) {
  EngineCells& c = *cells;
  out_channels = std::max<uint32_t>(out_channels, 1);
  // Without a device nothing drains the queue; the bound is then taken at a common rate.
  const size_t limit = size_t{kQueueSeconds} * (out_rate != 0 ? out_rate : 48000) * out_channels;
  // Room for the whole bound (and a second more for the chunk that crosses it), made here rather
  // than by appends that grow the queue under its lock: the device callback would wait out every
  // such allocation and copy. The room is left unwritten, so making it does not delay the first
  // chunk. Once made, it stays for later playbacks.
  const size_t room = limit + limit / kQueueSeconds;
  size_t have;
  {
    std::lock_guard lock(c.sample_queue.mutex);
    have = c.sample_queue.value.capacity();
  }
  if (have < room) {
    SampleStorage fresh(room);
    std::lock_guard lock(c.sample_queue.mutex);
    c.sample_queue.value.adopt(fresh);
  }  // the old storage is freed here, after the lock
  std::optional<Resampler> resampler;
  std::vector<float> out;
  for (;;) {
    std::optional<DecodedChunk> chunk = receiver.recv();
    if (!chunk) {
      if (c.generation.load() == my_generation) {
        c.finished_generation.store(my_generation);
        notify_samples_ready(c);  // an output waiting for more learns that none will come
      }
      return;
    }
    if (c.generation.load() != my_generation) return;
    if (!resampler) resampler.emplace(chunk->sample_rate, chunk->channels, out_rate, out_channels);
    out.clear();
    resampler->process(chunk->samples, out);
    if (out.empty()) continue;
    std::unique_lock lock(c.sample_queue.mutex);
    for (;;) {
      if (c.generation.load() != my_generation) return;
      if (c.sample_queue.value.size() <= limit) break;
      // Full: the device callback wakes the pump once a second of it has played, and a new or
      // stopped playback wakes it to end. Paused, nothing drains and the pump sleeps.
      c.queue_room.waiting = true;
      c.queue_room.wake_at = limit - limit / kQueueSeconds;
      c.queue_room.cv.wait(lock);
    }
    c.sample_queue.value.append(out);
    lock.unlock();
    notify_samples_ready(c);
  }
}

}  // namespace vz::audio

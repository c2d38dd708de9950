#include "audio/pump.hpp"

#include <algorithm>
#include <chrono>
#include <optional>
#include <thread>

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
      if (c.generation.load() == my_generation) c.finished_generation.store(my_generation);
      return;
    }
    if (c.generation.load() != my_generation) return;
    if (!resampler) resampler.emplace(chunk->sample_rate, chunk->channels, out_rate, out_channels);
    out.clear();
    resampler->process(chunk->samples, out);
    if (out.empty()) continue;
    for (;;) {
      {
        std::lock_guard lock(c.sample_queue.mutex);
        if (c.generation.load() != my_generation) return;
        if (c.sample_queue.value.size() <= limit) {
          c.sample_queue.value.append(out);
          break;
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
}

}  // namespace vz::audio

#pragma once
// The resampling pump of one playback: takes decoded chunks, converts them to the output format
// and appends them to the sample queue. When the channel closes while its playback is current it
// marks the playback's decoding finished.
#include <cstdint>

#include "audio/cells.hpp"
#include "audio/chunk_channel.hpp"

namespace vz::audio {

// The queue holds at most about this much audio ahead of the output; the pump waits beyond it.
inline constexpr uint32_t kQueueSeconds = 30;

void run_resample_pump(ChunkChannel::Receiver receiver, SharedCells cells, uint64_t my_generation,
                       uint32_t out_rate, uint32_t out_channels);

}  // namespace vz::audio

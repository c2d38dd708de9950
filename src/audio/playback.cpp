#include "common/runtime.hpp"
#include "audio/engine.hpp"

namespace vz::audio {

// No decoder yet: a playback ends at once, as a source that cannot be opened does.
void launch_playback_threads(const SharedCells& cells, PlaybackStart start) {
  cells->finished_generation.store(start.generation);
}

}  // namespace vz::audio

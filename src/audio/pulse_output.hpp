#pragma once
// The PulseAudio output backend (also served by PipeWire's Pulse server): the default sink's rate
// and channel map, 32-bit float unless the sink itself is 16-bit, about 150 ms queued.
#include <memory>

#include "audio/output.hpp"

namespace vz::audio {

std::unique_ptr<OutputBackend> make_pulse_backend();

}  // namespace vz::audio

#pragma once
// The output thread: opens the default device once through a backend, reports the outcome, then
// pauses and resumes the stream as playback stops and starts, so nothing renders while paused.
// The backend is the platform's audio interface (PulseAudio in the program, a scripted fake in
// tests).
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <future>
#include <memory>
#include <string>

#include "audio/cells.hpp"

namespace vz::audio {

enum class SampleFormat { f32, i16, other };

struct DeviceConfig {
  uint32_t sample_rate = 0;
  uint32_t channels = 0;
  SampleFormat format = SampleFormat::f32;
};

// Fills the start of one device buffer of `samples` interleaved values in the stream's format and
// answers how many it wrote: fewer (even none) only while a new playback's first samples are still
// to come, when the rest of the request is left for `samples_ready`, and none while playback is
// paused or stopped, when the request is left for the resume.
using DataCallback = std::function<size_t(void* buffer, size_t samples)>;
using ErrorCallback = std::function<void(const std::string& text)>;

class OutputBackend : public OutputLink {
 public:
  // Each step's error text is reported as it is.
  virtual std::expected<void, std::string> open_default_device() = 0;
  virtual std::expected<DeviceConfig, std::string> default_config() = 0;
  // The callback runs on the backend's thread; buffers never exceed `max_frames` frames.
  virtual std::expected<void, std::string> open_stream(const DeviceConfig& config, size_t max_frames,
                                                       DataCallback data, ErrorCallback error) = 0;
  virtual std::expected<void, std::string> start_stream() = 0;
  // Stops asking for buffers (true) or asks again (false); what the stream holds is kept.
  virtual std::expected<void, std::string> set_paused(bool paused) = 0;
  // What the running stream holds unplayed; a device without a measure answers 0.
  uint64_t unplayed_frames() override { return 0; }
  // A device that holds nothing ahead has nothing to drop, nor a request left to fill.
  void discard() override {}
  void samples_ready() override {}
};

using OutputReport = std::promise<std::expected<void, std::string>>;

// The largest buffer the callback is prepared for (its mono list is sized once).
inline constexpr size_t kMaxCallbackFrames = 16384;

// The body of "vevozodid-output": sends one report, then on success follows `playing` for ever.
void run_output_thread(std::shared_ptr<OutputBackend> backend, OutputReport report, SharedCells cells);

// Logs a platform stream error; the stream is left as it is.
void on_stream_error(const std::string& text);

}  // namespace vz::audio

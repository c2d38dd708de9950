/*
 * Opens the default device through the backend, builds a render callback for the device's sample
 * format, and reports the outcome through a promise. On success the thread goes on following the
 * playing flag for ever. The backend is stored in output_link before the report is sent, so
 * whoever is woken by the report already finds it there.
 */
#include "audio/output.hpp"

#include <algorithm>
#include <mutex>

#include "audio/render.hpp"
#include "common/log.hpp"

namespace vz::audio {

void on_stream_error(const std::string& text) {
  log::target(log::kOutput)->error("audio stream error: {}", text);
}

namespace {

// The stream belongs to this thread: it pauses the device whenever playback stops.
[[noreturn]] void follow_playing(OutputBackend& backend, PlayerShared& shared) {
  bool playing = shared.playing.load();
  for (;;) {
    if (auto r = backend.set_paused(!playing); !r) on_stream_error(r.error());
    // Blocks until playing differs from the value last acted on. The reload then acts on the
    // latest value, even if it flipped more than once.
    shared.playing.wait(playing);
    playing = shared.playing.load();
  }
}

std::expected<void, std::string> open_output(OutputBackend& backend, EngineCells& cells, const SharedCells& shared) {
  if (auto r = backend.open_default_device(); !r) return r;
  auto config = backend.default_config();
  if (!config) return std::unexpected(config.error());
  // A reported zero is raised to one, so the render state and the stream never get zero channels.
  const uint32_t channels = std::max<uint32_t>(config->channels, 1);
  cells.device_rate.store(config->sample_rate);
  cells.device_channels.store(channels);
  // Rate and channels are already stored by this point, so they stay published even when the
  // format is rejected.
  if (config->format == SampleFormat::other) return std::unexpected("unsupported sample format");

  EqBands bands;
  {
    std::lock_guard lock(cells.eq_bands.mutex);
    bands = cells.eq_bands.value;
  }
  auto state = std::make_shared<RenderState>(
      make_render_state(bands, static_cast<float>(config->sample_rate), channels, kMaxCallbackFrames));
  DataCallback data;
  if (config->format == SampleFormat::f32)
    data = [state, shared](void* buf, size_t n) { return render_f32(*state, *shared, {static_cast<float*>(buf), n}); };
  else
    data = [state, shared](void* buf, size_t n) {
      return render_i16(*state, *shared, {static_cast<int16_t*>(buf), n});
    };
  DeviceConfig stream_config = *config;
  stream_config.channels = channels;
  if (auto r = backend.open_stream(stream_config, kMaxCallbackFrames, std::move(data), on_stream_error); !r) return r;
  return backend.start_stream();
}

}  // namespace

void run_output_thread(std::shared_ptr<OutputBackend> backend, OutputReport report, SharedCells cells) {
  auto result = open_output(*backend, *cells, cells);
  const bool ok = result.has_value();
  if (ok) {
    std::lock_guard lock(cells->output_link.mutex);
    cells->output_link.value = backend;
  }
  report.set_value(std::move(result));
  if (!ok) return;
  follow_playing(*backend, cells->player_shared);
}

}  // namespace vz::audio

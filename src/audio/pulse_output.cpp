#include "audio/pulse_output.hpp"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <string>

#include "audio/flush_clock.hpp"
#include "common/build_info.hpp"

namespace vz::audio {

namespace {

// The server asks for more about every kRequestUs, keeping up to kTargetLatencyUs queued: a few
// wake-ups a second, with room for a late one. What the stream holds is accounted for in the
// position, and dropped when a new playback starts.
constexpr pa_usec_t kTargetLatencyUs = 150'000;
constexpr pa_usec_t kRequestUs = 50'000;

class PulseBackend final : public OutputBackend {
 public:
  ~PulseBackend() override {
    // Only reached when opening failed: a running stream lives as long as the parked thread.
    if (loop_) pa_threaded_mainloop_stop(loop_);
    if (stream_) pa_stream_unref(stream_);
    if (context_) {
      pa_context_disconnect(context_);
      pa_context_unref(context_);
    }
    if (loop_) pa_threaded_mainloop_free(loop_);
  }

  std::expected<void, std::string> open_default_device() override {
    loop_ = pa_threaded_mainloop_new();
    if (!loop_) return std::unexpected("no default output device");
    pa_threaded_mainloop_set_name(loop_, "vevozodid-pulse");
    context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), std::string(build_info::kProductName).c_str());
    if (!context_ || pa_threaded_mainloop_start(loop_) < 0) return std::unexpected("no default output device");
    Lock lock(loop_);
    pa_context_set_state_callback(context_, &PulseBackend::on_context_state, this);
    if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
      return std::unexpected("no default output device");
    for (;;) {
      const pa_context_state_t st = pa_context_get_state(context_);
      if (st == PA_CONTEXT_READY) break;
      if (!PA_CONTEXT_IS_GOOD(st)) return std::unexpected("no default output device");
      pa_threaded_mainloop_wait(loop_);
    }
    if (!wait(pa_context_get_server_info(context_, &PulseBackend::on_server_info, this)) || sink_name_.empty())
      return std::unexpected("no default output device");
    if (!wait(pa_context_get_sink_info_by_name(context_, sink_name_.c_str(), &PulseBackend::on_sink_info, this)) ||
        !have_sink_)
      return std::unexpected("no default output device");
    return {};
  }

  std::expected<DeviceConfig, std::string> default_config() override {
    if (!pa_sample_spec_valid(&sink_spec_)) return std::unexpected(std::string(pa_strerror(PA_ERR_INVALID)));
    const bool sixteen = sink_spec_.format == PA_SAMPLE_S16LE || sink_spec_.format == PA_SAMPLE_S16BE;
    return DeviceConfig{sink_spec_.rate, sink_spec_.channels, sixteen ? SampleFormat::i16 : SampleFormat::f32};
  }

  std::expected<void, std::string> open_stream(const DeviceConfig& config, size_t max_frames, DataCallback data,
                                               ErrorCallback error) override {
    data_ = std::move(data);
    error_ = std::move(error);
    spec_.format = config.format == SampleFormat::i16 ? PA_SAMPLE_S16NE : PA_SAMPLE_FLOAT32NE;
    spec_.rate = config.sample_rate;
    spec_.channels = static_cast<uint8_t>(config.channels);
    frame_bytes_ = pa_frame_size(&spec_);
    max_bytes_ = max_frames * frame_bytes_;
    pa_channel_map map = sink_map_;
    if (map.channels != spec_.channels) pa_channel_map_init_extend(&map, spec_.channels, PA_CHANNEL_MAP_DEFAULT);

    Lock lock(loop_);
    stream_ = pa_stream_new(context_, std::string(build_info::kProductName).c_str(), &spec_, &map);
    if (!stream_) return std::unexpected(last_error());
    pa_stream_set_state_callback(stream_, &PulseBackend::on_stream_state, this);
    pa_stream_set_write_callback(stream_, &PulseBackend::on_write, this);
    pa_buffer_attr attr;
    attr.maxlength = static_cast<uint32_t>(-1);
    attr.tlength = static_cast<uint32_t>(pa_usec_to_bytes(kTargetLatencyUs, &spec_));
    attr.prebuf = static_cast<uint32_t>(-1);
    attr.minreq = static_cast<uint32_t>(pa_usec_to_bytes(kRequestUs, &spec_));
    attr.fragsize = static_cast<uint32_t>(-1);
    const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_START_CORKED |
                                                      PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE);
    if (pa_stream_connect_playback(stream_, sink_name_.c_str(), &attr, flags, nullptr, nullptr) < 0)
      return std::unexpected(last_error());
    for (;;) {
      const pa_stream_state_t st = pa_stream_get_state(stream_);
      if (st == PA_STREAM_READY) break;
      if (!PA_STREAM_IS_GOOD(st)) return std::unexpected(last_error());
      pa_threaded_mainloop_wait(loop_);
    }
    ready_ = true;
    return {};
  }

  std::expected<void, std::string> start_stream() override { return set_paused(false); }

  std::expected<void, std::string> set_paused(bool paused) override {
    Lock lock(loop_);
    if (paused_ == paused) return {};
    op_success_ = false;
    if (!wait(pa_stream_cork(stream_, paused ? 1 : 0, &PulseBackend::on_success, this)) || !op_success_)
      return std::unexpected(last_error());
    paused_ = paused;
    since_flush_.set_paused(paused, FlushClock::Clock::now());
    // Nothing was handed over while paused (nor to a playback that started then): the request
    // left open is filled now.
    if (!paused) fill(stream_, pa_stream_writable_size(stream_));
    return {};
  }

  void discard() override {
    Lock lock(loop_);
    if (!ready_) return;
    // Sent ahead of anything the new playback asks of the stream (its uncorking comes after).
    if (pa_operation* op = pa_stream_flush(stream_, nullptr, nullptr)) pa_operation_unref(op);
    since_flush_.flushed();
  }

  void samples_ready() override {
    Lock lock(loop_);
    if (ready_) fill(stream_, pa_stream_writable_size(stream_));
  }

  uint64_t unplayed_frames() override {
    Lock lock(loop_);
    pa_usec_t usec = 0;
    int negative = 0;
    if (!stream_) return 0;
    // A flush leaves the stream's write index unknown until the server's next timing reply, and
    // the latency cannot be read before it: the flush emptied the stream and playback waits for
    // its buffer to fill again, so everything written since is still unplayed.
    const int r = pa_stream_get_latency(stream_, &usec, &negative);
    if (r == -PA_ERR_NODATA) return since_flush_.written();
    const uint64_t reported = r < 0 || negative ? 0 : usec * spec_.rate / 1'000'000;
    return std::max(reported, since_flush_.unplayed_at_least(spec_.rate, FlushClock::Clock::now()));
  }

 private:
  struct Lock {
    explicit Lock(pa_threaded_mainloop* l) : loop(l) { pa_threaded_mainloop_lock(loop); }
    ~Lock() { pa_threaded_mainloop_unlock(loop); }
    pa_threaded_mainloop* loop;
  };

  // Waits (main loop locked) until the operation is done; false when it could not be started.
  bool wait(pa_operation* op) {
    if (!op) return false;
    while (pa_operation_get_state(op) == PA_OPERATION_RUNNING) pa_threaded_mainloop_wait(loop_);
    pa_operation_unref(op);
    return true;
  }

  std::string last_error() const { return pa_strerror(pa_context_errno(context_)); }

  static void on_context_state(pa_context* c, void* self) {
    auto* b = static_cast<PulseBackend*>(self);
    const pa_context_state_t st = pa_context_get_state(c);
    if (b->ready_ && !PA_CONTEXT_IS_GOOD(st) && b->error_) b->error_(b->last_error());
    pa_threaded_mainloop_signal(b->loop_, 0);
  }

  static void on_stream_state(pa_stream* s, void* self) {
    auto* b = static_cast<PulseBackend*>(self);
    const pa_stream_state_t st = pa_stream_get_state(s);
    if (b->ready_ && !PA_STREAM_IS_GOOD(st) && b->error_) b->error_(b->last_error());
    pa_threaded_mainloop_signal(b->loop_, 0);
  }

  static void on_server_info(pa_context*, const pa_server_info* info, void* self) {
    auto* b = static_cast<PulseBackend*>(self);
    if (info && info->default_sink_name) b->sink_name_ = info->default_sink_name;
    pa_threaded_mainloop_signal(b->loop_, 0);
  }

  static void on_sink_info(pa_context*, const pa_sink_info* info, int eol, void* self) {
    auto* b = static_cast<PulseBackend*>(self);
    if (eol == 0 && info) {
      b->sink_spec_ = info->sample_spec;
      b->sink_map_ = info->channel_map;
      b->have_sink_ = true;
    }
    pa_threaded_mainloop_signal(b->loop_, 0);
  }

  static void on_success(pa_stream*, int success, void* self) {
    auto* b = static_cast<PulseBackend*>(self);
    b->op_success_ = success != 0;
    pa_threaded_mainloop_signal(b->loop_, 0);
  }

  static void on_write(pa_stream* s, size_t nbytes, void* self) { static_cast<PulseBackend*>(self)->fill(s, nbytes); }

  // Writes up to `nbytes` (main loop locked), in pieces the callback takes; stops early when the
  // callback wrote less than asked, leaving the rest of the request for `samples_ready` or the
  // resume. The server asks again only once it has played more, so a request left open costs
  // nothing while the stream is stopped.
  void fill(pa_stream* s, size_t nbytes) {
    if (nbytes == static_cast<size_t>(-1)) return;
    const size_t sample_bytes = pa_sample_size(&spec_);
    while (nbytes >= frame_bytes_) {
      size_t n = std::min(nbytes, max_bytes_);
      void* data = nullptr;
      if (pa_stream_begin_write(s, &data, &n) < 0 || !data) return;
      n -= n % frame_bytes_;
      const size_t written = n == 0 ? 0 : data_(data, n / sample_bytes) * sample_bytes;
      if (written == 0) {
        pa_stream_cancel_write(s);
        return;
      }
      if (pa_stream_write(s, data, written, nullptr, 0, PA_SEEK_RELATIVE) < 0) return;
      since_flush_.wrote(written / frame_bytes_, FlushClock::Clock::now());
      if (written < n) return;
      nbytes -= written;
    }
  }

  pa_threaded_mainloop* loop_ = nullptr;
  pa_context* context_ = nullptr;
  pa_stream* stream_ = nullptr;
  std::string sink_name_;
  bool have_sink_ = false;
  pa_sample_spec sink_spec_{};
  pa_channel_map sink_map_{};
  pa_sample_spec spec_{};
  size_t frame_bytes_ = 1;
  size_t max_bytes_ = 0;
  bool ready_ = false;
  bool op_success_ = false;
  bool paused_ = true;  // connected corked
  FlushClock since_flush_;  // follows the cork: connected corked
  DataCallback data_;
  ErrorCallback error_;
};

}  // namespace

std::unique_ptr<OutputBackend> make_pulse_backend() { return std::make_unique<PulseBackend>(); }

}  // namespace vz::audio

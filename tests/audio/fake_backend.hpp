#pragma once
// An output backend whose every step can be scripted to fail; on success it keeps the data callback
// so a test can ask for buffers as the device would.
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "audio/output.hpp"

namespace vz::audio::testing {

struct FakeDevice {
  std::mutex mutex;
  DataCallback data;
  ErrorCallback error;
  DeviceConfig opened{};
  size_t max_frames = 0;
  std::atomic<bool> started{false};  // the start step has answered success
  std::atomic<bool> paused{false};   // the output thread's last pause request
  std::atomic<uint64_t> unplayed{0};  // frames the device holds, as it would measure them
  std::atomic<size_t> discards{0};    // times the engine dropped what the device held
  std::atomic<size_t> readies{0};     // times the device was told that samples it waits for came

  bool ready() {
    std::lock_guard l(mutex);
    return static_cast<bool>(data);
  }
  // Asks for a whole buffer; answers how many samples the callback wrote at its start.
  template <class Sample>
  size_t pull(std::vector<Sample>& buffer) {
    std::lock_guard l(mutex);
    return data(buffer.data(), buffer.size());
  }
};

struct FakeScript {
  std::optional<std::string> fail_device, fail_config, fail_open, fail_start;
  DeviceConfig config{48000, 2, SampleFormat::f32};
  std::chrono::milliseconds delay_report{0};  // before the start step answers
  bool throw_in_open = false;                 // the thread ends without a report
};

class FakeBackend final : public OutputBackend {
 public:
  FakeBackend(FakeScript script, std::shared_ptr<FakeDevice> device)
      : script_(std::move(script)), device_(std::move(device)) {}

  std::expected<void, std::string> open_default_device() override {
    if (script_.fail_device) return std::unexpected(*script_.fail_device);
    return {};
  }
  std::expected<DeviceConfig, std::string> default_config() override {
    if (script_.fail_config) return std::unexpected(*script_.fail_config);
    return script_.config;
  }
  std::expected<void, std::string> open_stream(const DeviceConfig& config, size_t max_frames, DataCallback data,
                                               ErrorCallback error) override {
    if (script_.throw_in_open) throw std::runtime_error("backend crashed");
    if (script_.fail_open) return std::unexpected(*script_.fail_open);
    std::lock_guard l(device_->mutex);
    device_->opened = config;
    device_->max_frames = max_frames;
    device_->data = std::move(data);
    device_->error = std::move(error);
    return {};
  }
  std::expected<void, std::string> start_stream() override {
    std::this_thread::sleep_for(script_.delay_report);
    if (script_.fail_start) return std::unexpected(*script_.fail_start);
    device_->started = true;
    return {};
  }
  std::expected<void, std::string> set_paused(bool paused) override {
    device_->paused = paused;
    return {};
  }
  uint64_t unplayed_frames() override { return device_->unplayed; }
  void discard() override { ++device_->discards; }
  void samples_ready() override { ++device_->readies; }

 private:
  FakeScript script_;
  std::shared_ptr<FakeDevice> device_;
};

}  // namespace vz::audio::testing

#pragma once
// Stand-ins for what other subsystems provide: the audio engine, the wallet state, the
// application configuration and the desktop shell. Each is tiny, keeps the name and shape that
// start-up uses, and is deleted from here when the real one lands (start-up then includes the
// real header instead).
#include <expected>
#include <functional>
#include <memory>
#include <string>

#include "common/json.hpp"
#include "shell/app_handle.hpp"
#include "shell/reply.hpp"

namespace vz::audio {
// Stand-in: an engine that plays nothing.
class AudioEngine {};
std::expected<std::shared_ptr<AudioEngine>, std::string> create_audio_engine();
}  // namespace vz::audio

namespace vz::wallet {
// Stand-in: the default wallet state.
class WalletState {};
WalletState load_wallet_state();
}  // namespace vz::wallet

namespace vz::config {
// Stand-in: a configuration without windows or assets.
struct AppContext {};
std::expected<AppContext, std::string> generate_context();
}  // namespace vz::config

namespace vz::shell {

// The WebKitGTK version in use; the stand-in gives the version the program was built against.
std::string web_view_version();

enum class Service { file_system, os_info, key_value_store, window_state, dialogs, notifications };

// Stand-in: a shell without windows, whose run returns at once.
class Builder {
 public:
  using InvokeHandler = std::function<bool(std::string name, Json args, Reply reply, AppHandle& app)>;
  using Setup = std::function<void(AppHandle& app)>;

  Builder& service(Service) { return *this; }
  Builder& invoke_handler(InvokeHandler handler) {
    invoke_ = std::move(handler);
    return *this;
  }
  Builder& setup(Setup step) {
    setup_ = std::move(step);
    return *this;
  }
  std::expected<void, std::string> run(config::AppContext context);

 private:
  InvokeHandler invoke_;
  Setup setup_;
};

}  // namespace vz::shell

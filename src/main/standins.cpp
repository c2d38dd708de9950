#include "main/standins.hpp"

#include "common/log.hpp"

namespace vz::audio {
std::expected<std::shared_ptr<AudioEngine>, std::string> create_audio_engine() {
  return std::make_shared<AudioEngine>();
}
}  // namespace vz::audio

namespace vz::wallet {
WalletState load_wallet_state() { return {}; }
}  // namespace vz::wallet

namespace vz::config {
std::expected<AppContext, std::string> generate_context() { return AppContext{}; }
}  // namespace vz::config

namespace vz::shell {

std::string web_view_version() { return VEVOZODID_WEBKIT_BUILD_VERSION; }

std::expected<void, std::string> Builder::run(config::AppContext) {
  log::target(log::kApp)->info("no desktop shell in this build yet; exiting");
  return {};
}

}  // namespace vz::shell

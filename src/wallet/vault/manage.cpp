#include "wallet/vault/manage.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "common/files.hpp"
#include "common/text.hpp"
#include "wallet/vault/lock.hpp"

namespace vz::wallet {

namespace {

WalletMeta* find_wallet(Registry& registry, const std::string& id) {
  const auto it = std::ranges::find(registry.wallets, id, &WalletMeta::id);
  return it == registry.wallets.end() ? nullptr : &*it;
}

}  // namespace

std::expected<void, std::string> set_active_wallet(WalletState& state, const std::string& id) {
  if (!find_wallet(state.registry, id)) return std::unexpected("NO_SUCH_WALLET");
  state.registry.active_id = id;
  return save_registry(state);
}

std::expected<void, std::string> rename_wallet(WalletState& state, const std::string& id, std::string_view name) {
  WalletMeta* wallet = find_wallet(state.registry, id);
  if (!wallet) return std::unexpected("NO_SUCH_WALLET");
  wallet->name = std::string(text::trim(name));
  return save_registry(state);
}

std::expected<void, std::string> remove_wallet(WalletState& state, const std::string& id) {
  if (names_keystore_file(id)) {
    auto path = keystore_path(id);
    if (!path) return std::unexpected(path.error());
    if (::unlink(path->c_str()) != 0 && errno != ENOENT) return std::unexpected(files::os_error_text(errno));
  }
  Registry& r = state.registry;
  std::erase_if(r.wallets, [&](const WalletMeta& w) { return w.id == id; });
  state.keys.erase(id);  // the key zeroes itself as it goes
  if (r.active_id == id)
    r.active_id = r.wallets.empty() ? std::nullopt : std::optional<std::string>(r.wallets.front().id);
  return save_registry(state);
}

std::expected<void, std::string> set_explorer_key(WalletState& state, const SecretBytes& key) {
  const std::string_view trimmed = text::trim(key.view());
  if (trimmed.empty()) state.registry.explorer_api_key.reset();
  else state.registry.explorer_api_key = SecretBytes(trimmed);
  state.registry.stored_explorer_key.reset();
  return save_registry(state);
}

std::expected<void, std::string> set_auto_lock(WalletState& state, uint64_t minutes) {
  state.registry.auto_lock_minutes = minutes;
  if (auto saved = save_registry(state); !saved) return saved;
  note_activity(state);
  return {};
}

}  // namespace vz::wallet

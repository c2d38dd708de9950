#include "wallet/vault/manage.hpp"

#include <algorithm>
#include <optional>

#include "common/error_codes.hpp"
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
  if (!find_wallet(state.registry, id)) return std::unexpected(error_code::kNoSuchWallet);
  if (auto changed = change_registry(state, [&](Registry& r) { r.active_id = id; }); !changed) return changed;
  return save_registry(state);
}

std::expected<void, std::string> rename_wallet(WalletState& state, const std::string& id, std::string_view name) {
  if (!find_wallet(state.registry, id)) return std::unexpected(error_code::kNoSuchWallet);
  auto changed = change_registry(state, [&](Registry& r) { find_wallet(r, id)->name = std::string(text::trim(name)); });
  if (!changed) return changed;
  return save_registry(state);
}

std::expected<void, std::string> remove_wallet(WalletState& state, const std::string& id) {
  // Found first: a path that cannot be had leaves everything as it was.
  const bool has_file = names_keystore_file(id);
  if (has_file)
    if (auto path = keystore_path(state.folder, id); !path) return std::unexpected(path.error());
  auto changed = change_registry(state, [&](Registry& r) {
    std::erase_if(r.wallets, [&](const WalletMeta& w) { return w.id == id; });
    if (r.active_id == id)
      r.active_id = r.wallets.empty() ? std::nullopt : std::optional<std::string>(r.wallets.front().id);
  });
  if (!changed) return changed;
  state.keys.erase(id);  // the key zeroes itself as it goes
  // The keystore waits for a registry on disk that no longer names the wallet: a failed save or a
  // death in between leaves the keystore to a later save or start, never a named wallet without it.
  if (has_file) state.removed_keystores.try_emplace(id);
  if (auto saved = save_registry(state); !saved) return saved;
  if (const auto waiting = state.removed_keystores.find(id); waiting != state.removed_keystores.end())
    return std::unexpected(waiting->second);
  return {};
}

std::expected<void, std::string> set_explorer_key(WalletState& state, const SecretBytes& key) {
  const std::string_view trimmed = text::trim(key.view());
  // Sealed here, so that the change is measured as it will be stored.
  std::optional<std::expected<std::string, std::string>> sealed;
  if (!trimmed.empty()) sealed = state.protection.seal(trimmed);
  auto changed = change_registry(state, [&](Registry& r) {
    if (trimmed.empty()) r.explorer_api_key.reset();
    else r.explorer_api_key = SecretBytes(trimmed);
    r.stored_explorer_key.reset();
    if (sealed && *sealed) r.stored_explorer_key = **sealed;
  });
  if (!changed) return changed;
  // A key that cannot be sealed now stays set, as after any failed save; the next save seals it.
  if (sealed && !*sealed) return std::unexpected(sealed->error());
  return save_registry(state);
}

std::expected<void, std::string> set_auto_lock(WalletState& state, uint64_t minutes) {
  if (auto changed = change_registry(state, [&](Registry& r) { r.auto_lock_minutes = minutes; }); !changed)
    return changed;
  if (auto saved = save_registry(state); !saved) return saved;
  note_activity(state);
  return {};
}

}  // namespace vz::wallet

#include "wallet/vault/manage.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <optional>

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
  if (auto changed = change_registry(state, [&](Registry& r) { r.active_id = id; }); !changed) return changed;
  return save_registry(state);
}

std::expected<void, std::string> rename_wallet(WalletState& state, const std::string& id, std::string_view name) {
  if (!find_wallet(state.registry, id)) return std::unexpected("NO_SUCH_WALLET");
  auto changed = change_registry(state, [&](Registry& r) { find_wallet(r, id)->name = std::string(text::trim(name)); });
  if (!changed) return changed;
  return save_registry(state);
}

std::expected<void, std::string> remove_wallet(WalletState& state, const std::string& id) {
  // Found first: a path that cannot be had leaves everything as it was.
  std::optional<std::filesystem::path> keystore;
  if (names_keystore_file(id)) {
    auto path = keystore_path(state.folder, id);
    if (!path) return std::unexpected(path.error());
    keystore = std::move(*path);
  }
  auto changed = change_registry(state, [&](Registry& r) {
    std::erase_if(r.wallets, [&](const WalletMeta& w) { return w.id == id; });
    if (r.active_id == id)
      r.active_id = r.wallets.empty() ? std::nullopt : std::optional<std::string>(r.wallets.front().id);
  });
  if (!changed) return changed;
  state.keys.erase(id);  // the key zeroes itself as it goes
  // The registry on disk stops naming the wallet before its keystore goes: a failed save or a
  // death in between leaves at most a keystore nobody names, never a named one that is gone.
  if (auto saved = save_registry(state); !saved) return saved;
#ifdef VEVOZODID_TEST_HOOKS
  if (testing_hooks::after_removal_saved) testing_hooks::after_removal_saved();
#endif
  if (keystore && ::unlink(keystore->c_str()) != 0 && errno != ENOENT)
    return std::unexpected(files::os_error_text(errno));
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

#pragma once
// The wallet's part of the application state, and where its files live. Every wallet command
// works on the one WalletState while it runs on the wallet strand.
//
// Per-user data folder: ~/.vevozodid (0700), holding "wallets.json" (0600), its temporary file
// "wallets.json.tmp" and the folder "wallets" (0700) of keystores "<wallet id>.keystore" (0600),
// with "removed.json" (0600), the ids whose keystores wait to be deleted, while any do.
#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/data_folder.hpp"
#include "wallet/crypto/keys.hpp"
#include "wallet/vault/protection.hpp"
#include "wallet/vault/registry.hpp"

namespace vz::wallet {

using Instant = std::chrono::steady_clock::time_point;
using Clock = std::function<Instant()>;

class WalletState {
 public:
  Registry registry;
  // The vault password, present exactly while unlocked.
  std::unique_ptr<LockedBytes> password;
  std::optional<Instant> last_activity;
  std::map<std::string, std::unique_ptr<UnlockedKey>> keys;

  // The monotonic clock of the idle time (tests inject their own).
  Clock now = [] { return std::chrono::steady_clock::now(); };
  Protection protection;
  // The per-user data folder, handed over by start-up.
  files::DataFolder folder;
  // A "wallets.json" that existed but could not be read: kept aside before the next save.
  bool unreadable_registry = false;
  // The keystores of removed wallets, by id, each deleted once a saved registry no longer names
  // its wallet; with the reason its last deletion failed (empty before the first try). While any
  // waits they are on record in "wallets/removed.json", so that one whose removal reached the
  // registry is deleted at the next start when the process died first.
  std::map<std::string, std::string> removed_keystores;
  // That record may be on disk: a save with nothing waiting removes it.
  bool removals_recorded = false;
  // Why the stored explorer key last could not be opened, as logged: each use tries again, and
  // the same reason is logged once, not at every use.
  std::string explorer_key_failure;

  bool unlocked() const { return password != nullptr; }
};

// The per-user data folder (files::DataFolder::ensure): ~/.vevozodid, created (0700) on each call.
std::expected<std::filesystem::path, std::string> wallet_base_dir(const files::DataFolder& folder);
// Its folder "wallets", created (0700) with it.
std::expected<std::filesystem::path, std::string> wallets_dir(const files::DataFolder& folder);

// False for an id holding NUL, "/", "\" or ":": such an id names no keystore file.
bool names_keystore_file(std::string_view id);
// wallets_dir() / (id + ".keystore"); an id that names no file is refused.
std::expected<std::filesystem::path, std::string> keystore_path(const files::DataFolder& folder, std::string_view id);

// The largest registry file read or written: a larger one is unreadable.
inline constexpr std::size_t kRegistryFileCap = 8 * 1024 * 1024;

// The state at start-up: the registry read from wallets.json, or the default registry when the
// folder, the file or its text is unusable (a FIFO, a device or a file past kRegistryFileCap
// included, none of them read); locked. Never fails. The explorer key stays sealed as the file
// holds it: start-up never waits on the per-user data protection. A keystore goes only with its
// wallet, since one that no registry names may be the only copy of a key (a registry kept aside
// as unreadable still names it): start-up deletes only those on record as removed whose wallets
// the registry it read whole no longer names, and without such a registry it deletes none.
WalletState load_wallet_state(files::DataFolder folder, Protection protection);

// The explorer key in clear, opening a stored one on first use; null when none is set or the
// stored one cannot be opened now (it then stays stored, and the next use tries again).
const SecretBytes* explorer_key(WalletState& state);

// Makes `change` to the registry held by the state, unless the registry would then be written
// larger than kRegistryFileCap: such a change is refused, before anything is made, with the text
// a save gives for it, so every later save still fits. `before`, when given, runs once the change
// is known to fit (the file work the change needs, such as writing or deleting its keystore); its
// failure is the result and leaves the registry as it was. Nothing is saved.
std::expected<void, std::string> change_registry(WalletState& state, const std::function<void(Registry&)>& change,
                                                 const std::function<std::expected<void, std::string>()>& before = {});

// Writes the whole registry: an unreadable file is kept aside first (once), then the text goes to
// "wallets.json.tmp" (made afresh: a link, a FIFO or a file left there is unlinked, never opened,
// and a folder there fails the save), flushed, renamed over
// "wallets.json", and the folder flushed. A registry whose text would pass kRegistryFileCap is
// refused before anything is written. The keystores waiting in `removed_keystores` are put on
// record before the registry is written (a record that cannot be written is only logged) and
// deleted after it; a deletion that fails keeps its keystore waiting, with the reason, and does
// not fail the save.
std::expected<void, std::string> save_registry(WalletState& state);

#ifdef VEVOZODID_TEST_HOOKS
namespace testing_hooks {
// Runs between a saved registry and the deletion of the keystores that wait for it.
inline std::function<void()> after_removal_saved;
}  // namespace testing_hooks
#endif

}  // namespace vz::wallet

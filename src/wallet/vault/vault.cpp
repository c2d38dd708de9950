#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>

#include "common/files.hpp"
#include "common/json.hpp"
#include "common/log.hpp"
#include "common/text.hpp"
#include "wallet/vault/state.hpp"

namespace vz::wallet {

namespace {

using Fail = std::unexpected<std::string>;
constexpr const char* kRegistryName = "wallets.json";
constexpr std::string_view kTempName = "wallets.json.tmp";
constexpr std::string_view kKeystoreSuffix = ".keystore";
constexpr const char* kRemovalsName = "removed.json";
constexpr std::size_t kRemovalsFileCap = 1024 * 1024;

// "wallets.json.unreadable-20250102T030405Z"
std::string unreadable_name() {
  const std::time_t t = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&t, &utc);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &utc);
  return std::string(kRegistryName) + ".unreadable-" + stamp;
}

// The registry from the file's text. A sealed explorer key stays as the file holds it until it is
// first needed; one in clear text (an older file's) is the key itself.
std::optional<Registry> registry_from(std::string_view text, const Protection& protection) {
  if (!text::is_valid_utf8(text)) return std::nullopt;
  auto registry = read_registry(text);
  if (!registry) return std::nullopt;
  // Without a way to tell, every stored key is opened on first use (a clear one opens as itself).
  if (registry->explorer_api_key &&
      (!protection.is_sealed || protection.is_sealed(registry->explorer_api_key->view()))) {
    registry->stored_explorer_key = std::string(registry->explorer_api_key->view());
    registry->explorer_api_key.reset();
  }
  return std::move(*registry);
}

// The text save_registry writes. An empty explorer key holds nothing to protect and is written as
// it stands; a clear one not sealed yet (its sealing failed so far) counts as much as its sealed
// form may take: twice its length and 64 bytes.
std::string file_text(const Registry& r) {
  std::optional<std::string> stored = r.stored_explorer_key;
  if (!stored && r.explorer_api_key)
    stored = r.explorer_api_key->empty() ? std::string() : std::string(2 * r.explorer_api_key->size() + 64, 'x');
  return write_registry(r, stored);
}

std::expected<void, std::string> within_the_cap(std::string_view text) {
  if (text.size() > kRegistryFileCap)
    return Fail("the registry would be larger than " + std::to_string(kRegistryFileCap / (1024 * 1024)) +
                " MiB, more than is read back");
  return {};
}

// Brings "wallets/removed.json" in line with the keystores that wait: their ids, or no file when
// none waits.
std::expected<void, std::string> record_removals(WalletState& state) {
  if (state.removed_keystores.empty() && !state.removals_recorded) return {};
  auto dir = wallets_dir(state.folder);
  if (!dir) return Fail(dir.error());
  const std::filesystem::path file = *dir / kRemovalsName;
  if (state.removed_keystores.empty()) {
    if (::unlink(file.c_str()) != 0 && errno != ENOENT) return Fail(files::os_error_text(errno));
    state.removals_recorded = false;
    return {};
  }
  // Ids of registered wallets are always UTF-8; any other (a removal of an id no wallet has) is
  // left off, as JSON could not carry it unchanged.
  Json ids = Json::array();
  for (const auto& [id, reason] : state.removed_keystores)
    if (text::is_valid_utf8(id)) ids.push_back(id);
  if (auto written = files::atomic_write(file, to_pretty(ids), {.private_mode = true}); !written) return written;
  state.removals_recorded = true;
  return {};
}

// Deletes the waiting keystores whose wallets the registry on disk does not name. One it names
// was never removed there (a removal whose save failed, read back after a restart) and stays.
void finish_removals(WalletState& state) {
  for (auto it = state.removed_keystores.begin(); it != state.removed_keystores.end();) {
    const std::string& id = it->first;
    if (std::ranges::find(state.registry.wallets, id, &WalletMeta::id) == state.registry.wallets.end()) {
      auto path = keystore_path(state.folder, id);
      if (!path) {
        it->second = path.error();
        ++it;
        continue;
      }
      if (::unlink(path->c_str()) != 0 && errno != ENOENT) {
        it->second = files::os_error_text(errno);
        log::target(log::kWallet)->warn("the keystore of a removed wallet cannot be deleted yet: {}", it->second);
        ++it;
        continue;
      }
    }
    it = state.removed_keystores.erase(it);
  }
  // A record left behind names keystores that are gone (nothing to do at the next start) or that
  // still wait (tried again then).
  if (auto recorded = record_removals(state); !recorded)
    log::target(log::kWallet)->warn("the record of removed wallets cannot be brought up to date: {}", recorded.error());
}

// Removals that a death cut short between the saved registry and the deleted keystores.
void resume_removals(WalletState& state, const std::filesystem::path& base, bool registry_read) {
  const std::filesystem::path file = base / "wallets" / kRemovalsName;
  struct stat st{};
  if (::lstat(file.c_str(), &st) != 0) return;
  state.removals_recorded = true;
  // Only a registry read whole tells which wallets are gone; without one every keystore stays and
  // the next save drops the record.
  if (!registry_read) return;
  auto text = files::read_regular_file(file, kRemovalsFileCap);
  if (!text) return;
  const Json ids = Json::parse(*text, nullptr, /*allow_exceptions=*/false);
  if (!ids.is_array()) return;
  for (const Json& id : ids)
    if (id.is_string() && names_keystore_file(id.get_ref<const std::string&>()))
      state.removed_keystores.try_emplace(id.get<std::string>());
  finish_removals(state);
}

}  // namespace

std::expected<std::filesystem::path, std::string> wallet_base_dir(const files::DataFolder& folder) {
  return folder.ensure();
}

std::expected<std::filesystem::path, std::string> wallets_dir(const files::DataFolder& folder) {
  auto base = wallet_base_dir(folder);
  if (!base) return base;
  std::filesystem::path dir = *base / "wallets";
  if (auto made = files::ensure_dir(dir, /*private_mode=*/true); !made) return Fail(made.error());
  return dir;
}

bool names_keystore_file(std::string_view id) { return id.find_first_of(std::string_view("\0/\\:", 4)) == std::string_view::npos; }

std::expected<std::filesystem::path, std::string> keystore_path(const files::DataFolder& folder, std::string_view id) {
  if (!names_keystore_file(id)) return Fail("invalid wallet id");
  auto dir = wallets_dir(folder);
  if (!dir) return dir;
  return *dir / (std::string(id) + std::string(kKeystoreSuffix));
}

WalletState load_wallet_state(files::DataFolder folder, Protection protection) {
#ifndef VEVOZODID_TEST_HOOKS
  // Unlocked keys and the vault password live in this process's memory: no core file may hold them.
  const struct rlimit no_core{0, 0};
  ::setrlimit(RLIMIT_CORE, &no_core);
#endif
  WalletState state;
  state.protection = std::move(protection);
  state.folder = std::move(folder);
  const auto base = wallet_base_dir(state.folder);
  if (!base) return state;
  const std::filesystem::path file = *base / kRegistryName;
  struct stat st{};
  if (::stat(file.c_str(), &st) != 0) {
    resume_removals(state, *base, /*registry_read=*/false);
    return state;
  }
  // Opened without blocking and refused unless it is a regular file within the cap, unread.
  auto text = files::read_regular_file(file, kRegistryFileCap);
  std::optional<Registry> registry = text ? registry_from(*text, state.protection) : std::nullopt;
  if (registry) {
    state.registry = std::move(*registry);
  } else {
    // Neither the reason nor the text is logged: either may quote the file's contents.
    state.unreadable_registry = true;
    log::target(log::kWallet)->warn("wallets.json cannot be read; the vault starts empty and the file is kept aside");
  }
  resume_removals(state, *base, registry.has_value());
  return state;
}

const SecretBytes* explorer_key(WalletState& state) {
  Registry& r = state.registry;
  if (r.explorer_api_key) return &*r.explorer_api_key;
  if (!r.stored_explorer_key) return nullptr;
  auto opened = state.protection.open(*r.stored_explorer_key);
  if (!opened) {
    if (opened.error() != state.explorer_key_failure)
      log::target(log::kWallet)->warn("the stored explorer key cannot be opened now; it stays stored: {}", opened.error());
    state.explorer_key_failure = opened.error();
    return nullptr;
  }
  state.explorer_key_failure.clear();
  r.explorer_api_key = std::move(*opened);
  return &*r.explorer_api_key;
}

std::expected<void, std::string> change_registry(WalletState& state, const std::function<void(Registry&)>& change,
                                                 const std::function<std::expected<void, std::string>()>& before) {
  Registry next = state.registry;
  change(next);
  if (auto fit = within_the_cap(file_text(next)); !fit) return fit;
  if (before)
    if (auto done = before(); !done) return done;
  state.registry = std::move(next);
  return {};
}

std::expected<void, std::string> save_registry(WalletState& state) {
  auto base = wallet_base_dir(state.folder);
  if (!base) return Fail(base.error());
  if (state.unreadable_registry) {
    // Never over an earlier file kept aside in the same second.
    std::string aside = unreadable_name();
    for (int n = 1; ::renameat2(AT_FDCWD, (*base / kRegistryName).c_str(), AT_FDCWD, (*base / aside).c_str(),
                                RENAME_NOREPLACE) != 0;
         ++n) {
      if (errno == ENOENT) break;
      if (errno != EEXIST) return Fail(files::os_error_text(errno));
      aside = unreadable_name() + "-" + std::to_string(n);
    }
    state.unreadable_registry = false;
    log::target(log::kWallet)->warn("the unreadable wallets.json is kept as {}", aside);
  }
  Registry& r = state.registry;
  if (!r.stored_explorer_key && r.explorer_api_key && !r.explorer_api_key->empty()) {
    auto sealed = state.protection.seal(r.explorer_api_key->view());
    if (!sealed) return Fail(sealed.error());
    r.stored_explorer_key = std::move(*sealed);
  }
  const std::string text = file_text(r);
  // Every change was measured against the cap before it was made: this only guards the writer.
  if (auto fit = within_the_cap(text); !fit) return fit;
  // What waits for this registry is on record before the registry that lets it go is written. A
  // record that cannot be written (its folder, where the keystores are, read-only or full) does
  // not hold the registry back: the keystores then wait in this process only.
  if (auto recorded = record_removals(state); !recorded)
    log::target(log::kWallet)->warn("the record of removed wallets cannot be written: {}", recorded.error());
  if (auto written = files::atomic_write(*base / kRegistryName, text,
                                         {.private_mode = true, .temporary_name = kTempName, .report_folder_flush = true});
      !written)
    return written;
  if (state.removed_keystores.empty()) return {};
#ifdef VEVOZODID_TEST_HOOKS
  if (testing_hooks::after_removal_saved) testing_hooks::after_removal_saved();
#endif
  finish_removals(state);
  return {};
}

}  // namespace vz::wallet

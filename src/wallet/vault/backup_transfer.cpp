/*
 * Moves all wallets into and out of one password-protected backup file. To export, `export_backup`
 * runs on the wallet state and gathers each registry wallet's name, kind and hex secret for
 * `write_backup`; `cmd_wallet_export_backup` then asks for a path and writes the bytes. To import,
 * `cmd_wallet_import_backup` asks for a file and reads it under a size cap outside the wallet
 * state. `import_backup` then decodes the entries, skips duplicates, stages keystores and saves
 * the registry once. Both directions need a held password.
 */
#include "wallet/vault/backup_transfer.hpp"

#include <chrono>

#include "common/error_codes.hpp"
#include "common/files.hpp"
#include "common/random.hpp"
#include "common/runtime.hpp"
#include "common/text.hpp"
#include "wallet/crypto/keys.hpp"
#include "wallet/vault/create.hpp"
#include "wallet/vault/lock.hpp"

namespace vz::wallet {

namespace {

using Fail = std::unexpected<std::string>;

// A backup is a short text; a file far larger than any payload the reader accepts is not one.
constexpr size_t kMaxBackupFileBytes = 2 * kMaxBackupPlaintext;

// The same filter, built from `BackupFormat`'s defaults, serves both the save and the open
// dialogs.
dialogs::FileFilter backup_filter() {
  const BackupFormat format;
  return dialogs::FileFilter{format.name, {format.ext}};
}

}  // namespace

std::expected<std::vector<uint8_t>, std::string> export_backup(const WalletState& state,
                                                               std::span<const uint8_t> password) {
  if (!state.password) return Fail(error_code::kLocked);
  std::vector<BackupWallet> wallets;
  for (const WalletMeta& meta : state.registry.wallets) {
    const auto key = state.keys.find(meta.id);
    // A registry wallet with no loaded key fails the whole export rather than being left out of
    // it.
    if (key == state.keys.end()) return Fail(error_code::kLocked);
    // A backup never carries a key under another wallet's name.
    if (!key_is_wallets(*key->second, meta)) return Fail(error_code::kKeystoreError);
    wallets.push_back(BackupWallet{meta.name, meta.kind, encode_secret_key(key->second->secret())});
  }
  // The backup is stamped with the current UTC time in RFC 3339 form.
  return write_backup(wallets, password, rfc3339_utc(std::chrono::system_clock::now()));
}

std::expected<uint64_t, std::string> import_backup(WalletState& state, std::span<const uint8_t> file,
                                                   std::span<const uint8_t> backup_password,
                                                   const std::optional<SecretBytes>& given_vault_password) {
  auto entries = read_backup(file, backup_password);
  if (!entries) return Fail(entries.error());
  // The backup is read before the vault password is resolved, and the count limit is checked after
  // both.
  auto password = vault_password(state, given_vault_password);
  if (!password) return Fail(password.error());
  // The limit counts every entry in the file, including entries later skipped as duplicates.
  if (entries->size() > kMaxBackupWallets) return Fail(error_code::kTooManyWallets);
  // Every keystore is written and flushed first, then the registry naming them is saved once: a
  // kill in between leaves keystores no registry names, never a registry without its keystores.
  std::vector<std::pair<std::string, std::unique_ptr<UnlockedKey>>> staged;
  std::optional<std::string> failure;
  for (BackupWallet& entry : *entries) {
    auto secret = decode_secret_key(entry.private_key_hex.view());
    // The hex text is wiped straight after decoding, whether or not the decoding succeeded.
    entry.private_key_hex.wipe();
    if (!secret) {
      failure = error_code::kCorrupt;
      break;
    }
    // An entry that `check_duplicate_wallet` rejects is skipped, is not counted in the result, and
    // does not stop the import.
    if (!check_duplicate_wallet(state.registry.wallets, secret->span())) continue;
    // Every imported wallet gets a new random id; the backup carries none.
    std::string id = uuid_v4();
    auto key = stage_wallet(state, id, entry.name, entry.kind, secret->span(), *password);
    if (!key) {
      failure = key.error();
      break;
    }
    staged.emplace_back(std::move(id), std::move(*key));
  }
  // The wallets added before a failing entry stay added, as they would one by one.
  if (!staged.empty()) {
    if (auto saved = save_registry(state); !saved) return Fail(saved.error());
    // Keys are kept unlocked only after the registry is saved. If the save fails, none are kept.
    for (auto& [id, key] : staged) keep_unlocked(state, *password, std::move(id), std::move(key));
  }
  // A partial import still returns the failure, even though the earlier wallets are saved; on
  // success the result is the number of wallets added.
  if (failure) return Fail(std::move(*failure));
  return staged.size();
}

std::expected<std::optional<std::string>, std::string> cmd_wallet_export_backup(const Later<WalletState>& wallet,
                                                                                dialogs::DialogHost& app,
                                                                                const SecretBytes& password) {
  // Export runs on the wallet state before any dialog opens, so a locked state fails without
  // asking for a path.
  auto bytes = wallet.run_and_wait([&password](WalletState& state) { return export_backup(state, password.span()); });
  if (!bytes) return Fail(bytes.error());
  const BackupFormat format;
  auto answer = dialogs::ask_dialog(app, dialogs::DialogRequest{.kind = dialogs::DialogRequest::Kind::save_file,
                                                            .filter = backup_filter(),
                                                            .suggested_name = "wallet." + format.ext});
  if (!answer) return Fail(answer.error());
  // A cancelled save dialog is not an error here, whereas a cancelled open dialog in import
  // returns `kCancelled`.
  if (!*answer) return std::nullopt;
  const std::string& path = **answer;
  const std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
  if (auto written = files::atomic_write(path, text, files::AtomicOptions{.private_mode = true, .follow_link = true}); !written)
    return Fail(written.error());
  // The chosen path is returned as lossy UTF-8 text.
  return text::lossy_utf8(path);
}

std::expected<uint64_t, std::string> cmd_wallet_import_backup(const Later<WalletState>& wallet, dialogs::DialogHost& app,
                                                              const SecretBytes& backup_password,
                                                              const std::optional<SecretBytes>& vault_password) {
  auto answer = dialogs::ask_dialog(
      app, dialogs::DialogRequest{.kind = dialogs::DialogRequest::Kind::open_file, .filter = backup_filter()});
  if (!answer) return Fail(answer.error());
  if (!*answer) return Fail(error_code::kCancelled);
  // The file is read outside the wallet state and capped at `kMaxBackupFileBytes`.
  auto file = files::read_regular_file(**answer, kMaxBackupFileBytes);
  if (!file) return Fail(file.error());
  const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(file->data()), file->size());
  // `bytes` views `file`, which lives until `run_and_wait` returns.
  return wallet.run_and_wait([&](WalletState& state) {
    return import_backup(state, bytes, backup_password.span(), vault_password);
  });
}

}  // namespace vz::wallet

#pragma once
// Backups of the vault: every wallet's key sealed into a backup file, and the wallets of a backup
// file added to the vault. The export and import commands ask the shell for the file with its
// dialogs, outside the wallet strand, and do their vault work on it.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "common/runtime.hpp"
#include "common/secret.hpp"
#include "common/dialogs.hpp"
#include "wallet/backup/backup.hpp"
#include "wallet/vault/state.hpp"

namespace vz::wallet {

// "LOCKED" (no vault password, or a wallet without its key), "KEYSTORE_ERROR" (a key that is not
// its wallet's), then the writer's errors.
std::expected<std::vector<uint8_t>, std::string> export_backup(const WalletState& state,
                                                               std::span<const uint8_t> password);

// The most entries one backup may hold. Each wallet added costs a key derivation and two flushes
// while the wallet strand is held, so a larger file is refused before anything is added.
inline constexpr size_t kMaxBackupWallets = 1000;

// Reads the file, applies the vault password rule, refuses more than kMaxBackupWallets entries
// ("TOO_MANY_WALLETS"), then adds each entry in file order: a key text that is no valid key is
// "CORRUPT", a key the vault holds is skipped. The keystores are written one by one and the
// registry saved once at the end. Answers how many were added; wallets added before a failure stay.
std::expected<uint64_t, std::string> import_backup(WalletState& state, std::span<const uint8_t> file,
                                                   std::span<const uint8_t> backup_password,
                                                   const std::optional<SecretBytes>& vault_password);

// Builds the file on the strand, then asks where to save it and writes it (a temporary file in
// the same folder renamed over it, 0600). The saved path, or none when the dialog was cancelled.
std::expected<std::optional<std::string>, std::string> cmd_wallet_export_backup(const Later<WalletState>& wallet,
                                                                                dialogs::DialogHost& app,
                                                                                const SecretBytes& password);

// Asks for the file ("CANCELLED" when the dialog is cancelled), reads it, then imports on the strand.
std::expected<uint64_t, std::string> cmd_wallet_import_backup(const Later<WalletState>& wallet, dialogs::DialogHost& app,
                                                              const SecretBytes& backup_password,
                                                              const std::optional<SecretBytes>& vault_password);

}  // namespace vz::wallet

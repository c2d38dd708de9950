// The rows of the wallet: status and lock state, management, settings and networks; new and
// imported keys, receive codes, the address book and key reveal; backups. Every row but the
// network list, the word list, the receive code, the backup format and the backup transfers runs
// on the wallet strand (the status poll in its call while the strand is idle); the transfers wait
// for their dialogs off it, and the chain rows (balances, fee estimate, send, activity) copy what
// they need on it and talk to the node or explorer off it.
#include "common/runtime.hpp"
#include "main/command_table.hpp"
#include "main/endpoints.hpp"
#include "wallet/chain/activity.hpp"
#include "wallet/chain/balances.hpp"
#include "wallet/chain/transfer.hpp"
#include "wallet/vault/commands.hpp"

namespace vz::app {

namespace {

// Runs `copy` on the wallet strand and waits for what it copied (or its refusal), then runs `use`
// with the copy here, on the network executor: no request is made while the strand is held.
template <class Copy, class Use>
auto then_off_strand(const Later<wallet::WalletState>& wallet, Copy copy, Use use) {
  auto copied = wallet.run_and_wait(std::move(copy));
  using Result = std::invoke_result_t<Use&, const typename decltype(copied)::value_type&>;
  if (!copied) return Result(std::unexpected(std::move(copied).error()));
  return use(*copied);
}

}  // namespace

void register_wallet_commands(CommandTable& table, const Endpoints& endpoints) {
  const wallet::NetworkSettings networks{endpoints.rpc_amoy, endpoints.rpc_polygon, endpoints.wexa_token};
  // The wallet chip's poll: answered in its call unless a wallet command (an unlock) is on the way.
  table.poll("cmd_wallet_status", wallet::cmd_wallet_status);
  table.task("cmd_wallet_unlock", args(arg::secret("password")), wallet::cmd_wallet_unlock);
  table.task("cmd_wallet_lock", wallet::cmd_wallet_lock);
  table.task("cmd_wallet_set_active", args(arg::text("id")), wallet::set_active_wallet);
  table.task("cmd_wallet_rename", args(arg::text("id"), arg::text("name")),
             [](wallet::WalletState& state, const std::string& id, const std::string& name) {
               return wallet::rename_wallet(state, id, name);
             });
  table.task("cmd_wallet_remove", args(arg::text("id")), wallet::remove_wallet);
  table.task("cmd_wallet_set_explorer_key", args(arg::secret("key")), wallet::set_explorer_key);
  table.task("cmd_wallet_set_auto_lock", args(arg::u64("minutes")), wallet::set_auto_lock);
  table.sync("cmd_wallet_networks", [networks] { return wallet::cmd_wallet_networks(networks); });
  table.task("cmd_wallet_set_network", args(arg::text("key")), wallet::set_network);

  // Keys: new and imported wallets, the word list, receive codes, the address book, key reveal.
  table.task("cmd_wallet_create", args(arg::text("name"), arg::optional_secret("password")),
             [](wallet::WalletState& state, const std::string& name, const std::optional<SecretBytes>& password) {
               return wallet::create_wallet(state, name, password);
             });
  table.task("cmd_wallet_import_mnemonic",
             args(arg::text("name"), arg::secret("phrase"), arg::optional_secret("password")),
             [](wallet::WalletState& state, const std::string& name, const SecretBytes& phrase,
                const std::optional<SecretBytes>& password) {
               return wallet::import_mnemonic(state, name, phrase, password);
             });
  table.task("cmd_wallet_import_private_key",
             args(arg::text("name"), arg::secret("privateKey"), arg::optional_secret("password")),
             [](wallet::WalletState& state, const std::string& name, const SecretBytes& key,
                const std::optional<SecretBytes>& password) {
               return wallet::import_private_key(state, name, key, password);
             });
  table.sync("cmd_wallet_wordlist", wallet::cmd_wallet_wordlist);
  table.sync("cmd_wallet_qr", args(arg::text("data")), wallet::cmd_wallet_qr);
  table.task("cmd_wallet_contacts", wallet::cmd_wallet_contacts);
  table.task("cmd_wallet_contact_add", args(arg::text("name"), arg::text("address")),
             [](wallet::WalletState& state, const std::string& name, const std::string& address) {
               return wallet::add_contact(state, name, address);
             });
  table.task("cmd_wallet_contact_remove", args(arg::text("id")), wallet::remove_contact);
  table.task("cmd_wallet_reveal_private_key", args(arg::text("id"), arg::secret("password")),
             wallet::cmd_wallet_reveal_private_key);

  // Backups: the dialogs and the file are handled off the wallet strand, the vault work on it.
  table.sync("cmd_wallet_backup_format", wallet::cmd_wallet_backup_format);
  table.network("cmd_wallet_export_backup", args(arg::secret("password")),
                [](Later<wallet::WalletState> vault, shell::AppHandle& app, const SecretBytes& password) {
                  return wallet::cmd_wallet_export_backup(vault, app, password);
                });
  table.network("cmd_wallet_import_backup",
                args(arg::secret("backupPassword"), arg::optional_secret("vaultPassword")),
                [](Later<wallet::WalletState> vault, shell::AppHandle& app, const SecretBytes& backup_password,
                   const std::optional<SecretBytes>& vault_password) {
                  return wallet::cmd_wallet_import_backup(vault, app, backup_password, vault_password);
                });
  // Chain rows: each copies what it needs on the wallet strand, then talks to the node or explorer.
  table.network("cmd_wallet_balances", [networks](Later<wallet::WalletState> state) {
    return then_off_strand(state, [&](wallet::WalletState& s) { return wallet::copy_active_account(s, networks); },
                           [](const wallet::AccountCopy& account) { return wallet::read_balances(account); });
  });
  table.network("cmd_wallet_estimate_fee", args(arg::text("to"), arg::text("amount"), arg::text("asset")),
                [networks](Later<wallet::WalletState> state, const std::string& to, const std::string& amount,
                           const std::string& asset) {
                  return then_off_strand(
                      state, [&](wallet::WalletState& s) { return wallet::copy_active_account(s, networks); },
                      [&](const wallet::AccountCopy& account) { return wallet::estimate_fee(account, to, amount, asset); });
                });
  table.network("cmd_wallet_send", args(arg::text("to"), arg::text("amount"), arg::text("asset")),
                [networks](Later<wallet::WalletState> state, const std::string& to, const std::string& amount,
                           const std::string& asset) {
                  return then_off_strand(
                      state, [&](wallet::WalletState& s) { return wallet::copy_signing_key(s, networks); },
                      [&](const wallet::SigningCopy& key) { return wallet::send_transfer(key, to, amount, asset); });
                });
  table.network("cmd_wallet_activity", [networks, explorer = endpoints.explorer](Later<wallet::WalletState> state) {
    return then_off_strand(
        state, [&](wallet::WalletState& s) { return wallet::copy_activity_account(s, networks); },
        [&](const wallet::ActivityCopy& account) -> std::expected<std::vector<wallet::ActivityItem>, std::string> {
          return wallet::fetch_activity(explorer, account);
        });
  });
}

}  // namespace vz::app

// The rows of the wallet: status and lock state, management, settings and networks. Every row
// but the network list runs on the wallet strand.
#include "main/command_table.hpp"
#include "main/endpoints.hpp"
#include "wallet/commands.hpp"
#include "common/runtime.hpp"
#include "wallet/activity/activity.hpp"
#include "wallet/rpc/balances.hpp"
#include "wallet/send/transfer.hpp"

namespace vz::app {

namespace {

// Runs `copy` on the wallet strand and waits for what it copied (or its refusal), then runs `use`
// with the copy here, on the network executor: no request is made while the strand is held.
template <class Copy, class Use>
auto then_off_strand(Later<wallet::WalletState> wallet, Copy copy, Use use) {
  using Copied = std::invoke_result_t<Copy, wallet::WalletState&>;
  using Result = std::invoke_result_t<Use, const typename Copied::value_type&>;
  auto [sender, receiver] = OneShot<Copied>::make();
  wallet.post([&copy, sender = std::move(sender)](wallet::WalletState& state) mutable { sender.send(copy(state)); });
  auto copied = receiver.wait();
  if (!copied) return Result(std::unexpected("command ended without an answer"));
  if (!*copied) return Result(std::unexpected(std::move(copied->error())));
  return use(**copied);
}

}  // namespace

void register_wallet_commands(CommandTable& table, const Endpoints& endpoints) {
  const wallet::NetworkSettings networks{endpoints.rpc_amoy, endpoints.rpc_polygon, endpoints.wexa_token};
  table.task("cmd_wallet_status", wallet::cmd_wallet_status);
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

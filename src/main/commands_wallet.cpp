// The rows of the wallet: status and lock state, management, settings and networks. Every row
// but the network list runs on the wallet strand.
#include "main/command_table.hpp"
#include "main/endpoints.hpp"
#include "wallet/commands.hpp"

namespace vz::app {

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
}

}  // namespace vz::app

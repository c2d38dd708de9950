/*
 * Resolves the active wallet's address from the registry and reads its balances over JSON-RPC.
 * copy_active_account works on the wallet state and hands back a copy. read_balances then uses
 * only that copy, so its network requests never touch the state.
 */
#include "wallet/chain/balances.hpp"

#include <algorithm>

#include "common/error_codes.hpp"
#include "wallet/vault/lock.hpp"

namespace vz::wallet {

std::expected<std::string, std::string> active_wallet_address(const WalletState& state) {
  const auto& registry = state.registry;
  if (!registry.active_id) return std::unexpected(error_code::kNoActiveWallet);
  // A stale active id that names no wallet gets the same code as having no active id at all.
  auto it = std::ranges::find(registry.wallets, *registry.active_id, &WalletMeta::id);
  if (it == registry.wallets.end()) return std::unexpected(error_code::kNoActiveWallet);
  return it->address;
}

std::expected<AccountCopy, std::string> copy_active_account(WalletState& state, const NetworkSettings& settings) {
  auto_lock_check(state);
  auto address = active_wallet_address(state);
  if (!address) return std::unexpected(address.error());
  // Activity is noted only once an address was found, so a failed lookup does not push back the
  // idle lock.
  note_activity(state);
  return AccountCopy{std::move(*address), active_network(state.registry, settings)};
}

std::expected<Balances, std::string> read_balances(const AccountCopy& account, const Limits& limits) {
  const Rpc rpc{account.network.rpc, limits};
  auto native = native_balance(rpc, account.address);
  if (!native) return std::unexpected(native.error());
  std::optional<std::string> wexa;
  if (const auto& token = account.network.wexa_token) {
    if (auto held = erc20_balance_of(rpc, *token, account.address)) {
      // A failed balance read leaves the token entry null rather than failing the whole answer; a
      // read of 1234500 with 4 decimals shows as "123.4500".
      wexa = format_amount(*held, erc20_decimals(rpc, *token).value_or(18));
    }
  }
  return Balances{account.network.name, account.network.native_symbol, format_amount(*native, 18), std::move(wexa)};
}

}  // namespace vz::wallet

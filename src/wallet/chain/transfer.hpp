#pragma once
// Transfers of the native coin or the token from the active wallet: the plan, the fee rule and
// the gas limit that the preview and the send share, the preview itself, and the signed send.
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "common/record.hpp"
#include "common/secret.hpp"
#include "wallet/chain/balances.hpp"
#include "wallet/chain/rpc.hpp"
#include "wallet/chain_core/transaction.hpp"
#include "wallet/vault/networks.hpp"
#include "wallet/vault/state.hpp"

namespace vz::wallet {

// The asset argument: exactly "wexa" is the token, any other text the native coin.
inline bool asks_for_token(std::string_view asset) { return asset == "wexa"; }

struct TransferPlan {
  Address target{};   // the recipient, or the token contract
  U256 value;         // native base units sent along: the amount, or 0 for the token
  Bytes data;         // empty, or the token's transfer call
  uint32_t decimals;  // of the asset
  bool is_token;
  U256 amount;  // in the asset's base units
};

// Fails with "BAD_RECIPIENT", "NO_TOKEN_ON_NETWORK", the address reader's text or "BAD_AMOUNT";
// for the token it reads the contract's decimals first (18 when that fails).
std::expected<TransferPlan, std::string> plan_transfer(const Rpc& rpc, const Network& network, std::string_view to,
                                                       std::string_view amount, bool token);

struct FeeParameters {
  U256 priority_fee_per_gas;
  U256 max_fee_per_gas;  // base fee x 3 + priority fee
};

// Only a failed latest-block request fails; the other gaps take 2 gwei priority, 30 gwei base.
std::expected<FeeParameters, std::string> fee_parameters(const Rpc& rpc);

// The node's estimate as given; a native plan falls back to 21000, a token plan fails with
// "ESTIMATE_FAILED: " and the failure's text.
std::expected<U256, std::string> estimate_gas_limit(const Rpc& rpc, std::string_view from, const TransferPlan& plan);

struct FeeEstimate {
  std::string native_symbol;
  std::string asset_symbol;
  std::string gas_limit;
  std::string fee_native;
  std::string native_balance;
  std::string asset_balance;
  bool enough_for_gas;
  bool enough_balance;
};
VZ_RECORD(FeeEstimate, native_symbol, asset_symbol, gas_limit, fee_native, native_balance, asset_balance,
          enough_for_gas, enough_balance)

std::expected<FeeEstimate, std::string> estimate_fee(const AccountCopy& account, std::string_view to,
                                                     std::string_view amount, std::string_view asset,
                                                     const Limits& limits = {});

// What a send takes of the wallet state: a copy of the active wallet's unlocked key (wiped when
// dropped), its address in lower case, and the network record.
struct SigningCopy {
  SecretBytes secret;
  std::string from;
  Network network;
};

// "LOCKED" when the idle lock locks the vault now or the active wallet's key is not unlocked,
// "NO_ACTIVE_WALLET" without an active id.
std::expected<SigningCopy, std::string> copy_signing_key(WalletState& state, const NetworkSettings& settings);

// Plans, reads nonce, fees, gas limit and balance, refuses a balance below gas x max fee + value
// ("INSUFFICIENT_GAS"), signs and broadcasts; answers the node's transaction hash. A broadcast
// whose outcome is unknown (broken off after it went out, an answer that does not read, no hash)
// answers "MAYBE_SENT: " with the signed transaction's own hash, ": " and the failure's text; a
// refusal by the node, or one that never reached it, answers the failure's text alone.
std::expected<std::string, std::string> send_transfer(const SigningCopy& key, std::string_view to,
                                                      std::string_view amount, std::string_view asset,
                                                      const Limits& limits = {});

}  // namespace vz::wallet

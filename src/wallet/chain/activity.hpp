#pragma once
// The active wallet's recent transactions from the block explorer's REST API: normal
// transactions and token transfers, merged newest first. Every explorer failure gives no rows.
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/record.hpp"
#include "common/secret.hpp"
#include "wallet/chain/rpc.hpp"
#include "wallet/vault/networks.hpp"
#include "wallet/vault/state.hpp"

namespace vz::wallet {

struct ActivityItem {
  std::string hash;
  std::string direction;  // "out" or "in"
  std::string counterparty;
  std::string asset;
  std::string amount;
  int64_t timestamp;
  bool success;
};
VZ_RECORD(ActivityItem, hash, direction, counterparty, asset, amount, timestamp, success)

inline constexpr size_t kActivityRows = 40;

struct ActivityCopy {
  std::string address;  // as the registry stores it
  SecretBytes api_key;
  Network network;
};

// The idle lock check (the list needs no key), then "NO_ACTIVE_WALLET", "NO_API_KEY", the
// activity refresh and the network record.
std::expected<ActivityCopy, std::string> copy_activity_account(WalletState& state, const NetworkSettings& settings);

// "out" and the receiver when the sender is the wallet (ASCII case ignored), else "in" and the sender.
std::pair<std::string, std::string> activity_direction(std::string_view wallet, std::string_view from,
                                                       std::string_view to);

// Base-unit text in whole units; "0" for a text that is no unsigned 256-bit decimal.
std::string format_token_amount(std::string_view base_units, uint32_t decimals);

// The rows of one explorer list ("txlist" or "tokentx"); none on any failure. The API key goes
// only to `explorer_origin`: redirects stay on that origin.
std::vector<RpcValue> fetch_explorer_list(const std::string& explorer_origin, const ActivityCopy& account,
                                          std::string_view action, const Limits& limits = {});

// Native rows then token rows, each turned into items, sorted newest first (stable), at most 40.
std::vector<ActivityItem> activity_items(const ActivityCopy& account, const std::vector<RpcValue>& native_rows,
                                         const std::vector<RpcValue>& token_rows);

std::vector<ActivityItem> fetch_activity(const std::string& explorer_origin, const ActivityCopy& account,
                                         const Limits& limits = {});

}  // namespace vz::wallet

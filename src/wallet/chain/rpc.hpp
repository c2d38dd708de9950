#pragma once
// JSON-RPC 2.0 to a network's node: one POST per call on a client of its own, and the reads the
// balance, fee and send commands share. Nothing is cached or retried; nothing is logged.
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "wallet/chain_core/quantity.hpp"

namespace vz::wallet {

// Values of the node's replies. Objects keep their members in ascending key order, which is how
// an error member is passed on as text and how request objects are written.
using RpcValue = nlohmann::json;

// How long one request to an outside host may take, so a silent peer cannot hold a thread for ever.
struct Limits {
  std::chrono::milliseconds connect{std::chrono::seconds(10)};
  std::chrono::milliseconds total{std::chrono::seconds(30)};
};

struct Rpc {
  std::string url;
  Limits limits;
};

// The reply's "result" whatever its type (null included). Fails with the HTTP client's text, the
// error member as compact JSON, or "rpc: no result".
std::expected<RpcValue, std::string> rpc_call(const Rpc& rpc, std::string_view method, const RpcValue& params);

// A failed call, and whether the node may still have acted on it: false when the request never
// left (no connection) or the node answered with an error member, a refusal; true when the
// exchange broke off after the request went out or its answer does not read.
struct RpcFailure {
  std::string text;
  bool outcome_unknown = false;
};

// `rpc_call` for a request that must not be repeated blindly.
std::expected<RpcValue, RpcFailure> rpc_call_once(const Rpc& rpc, std::string_view method, const RpcValue& params);

// A string result read as a hex quantity; any other result reads as `fallback`.
std::expected<U256, std::string> quantity_result(const RpcValue& result, const U256& fallback);

std::expected<U256, std::string> native_balance(const Rpc& rpc, std::string_view address);
std::expected<U256, std::string> erc20_balance_of(const Rpc& rpc, std::string_view token, std::string_view owner);
// 1 to 36 as the contract answers (its low 32 bits), 18 otherwise.
std::expected<uint32_t, std::string> erc20_decimals(const Rpc& rpc, std::string_view token);

}  // namespace vz::wallet

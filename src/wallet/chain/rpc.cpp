/*
 * Builds one JSON-RPC 2.0 request per call, posts it once, and reads the reply's result or error
 * member. rpc_call drops the outcome flag of rpc_call_once. The balance and decimals readers pass
 * their results through quantity_result, so a result that is no string becomes a fallback number
 * rather than an error.
 */
#include "wallet/chain/rpc.hpp"

#include "common/http.hpp"
#include "common/json.hpp"
#include "common/json_depth.hpp"

namespace vz::wallet {

std::expected<RpcValue, RpcFailure> rpc_call_once(const Rpc& rpc, std::string_view method, const RpcValue& params) {
  http::Request request;
  request.url = rpc.url;
  request.connect_timeout = rpc.limits.connect;
  request.total_timeout = rpc.limits.total;
  // The JSON body goes to the node alone: a redirect elsewhere would hand it to another host.
  request.same_origin_redirects = true;
  Json body = Json::object();
  // The id is fixed at 1: each call sends a single request and reads a single reply, so nothing
  // has to be matched.
  body["id"] = 1;
  body["jsonrpc"] = "2.0";
  body["method"] = method;
  body["params"] = Json(params);
  auto response = http::post_json_once(std::move(request), body);
  if (!response) return std::unexpected(RpcFailure{std::move(response.error().text), response.error().may_have_arrived});
  RpcValue reply = json_depth::parse<RpcValue>(response->body);
  // A body that does not parse is marked outcome-unknown, since the node may have acted before its
  // reply went wrong.
  if (reply.is_discarded()) return std::unexpected(RpcFailure{"error decoding response body", true});
  if (reply.is_object()) {
    // An error member that is null counts as absent, so a reply carrying "error": null next to a
    // result still succeeds.
    if (auto error = reply.find("error"); error != reply.end() && !error->is_null())
      return std::unexpected(RpcFailure{error->dump(-1, ' ', false, RpcValue::error_handler_t::replace), false});
    if (auto result = reply.find("result"); result != reply.end()) return std::move(*result);
  }
  return std::unexpected(RpcFailure{"rpc: no result", true});
}

std::expected<RpcValue, std::string> rpc_call(const Rpc& rpc, std::string_view method, const RpcValue& params) {
  auto result = rpc_call_once(rpc, method, params);
  if (!result) return std::unexpected(std::move(result.error().text));
  return std::move(*result);
}

std::expected<U256, std::string> quantity_result(const RpcValue& result, const U256& fallback) {
  if (!result.is_string()) return fallback;
  return parse_hex_quantity(result.get_ref<const std::string&>());
}

std::expected<U256, std::string> native_balance(const Rpc& rpc, std::string_view address) {
  auto result = rpc_call(rpc, "eth_getBalance", RpcValue::array({address, "latest"}));
  if (!result) return std::unexpected(result.error());
  return quantity_result(*result, 0);
}

std::expected<U256, std::string> erc20_balance_of(const Rpc& rpc, std::string_view token, std::string_view owner) {
  const RpcValue call = {{"data", balance_of_call_data(owner)}, {"to", token}};
  auto result = rpc_call(rpc, "eth_call", RpcValue::array({call, "latest"}));
  if (!result) return std::unexpected(result.error());
  return quantity_result(*result, 0);
}

std::expected<uint32_t, std::string> erc20_decimals(const Rpc& rpc, std::string_view token) {
  const RpcValue call = {{"data", kDecimalsCallData}, {"to", token}};
  auto result = rpc_call(rpc, "eth_call", RpcValue::array({call, "latest"}));
  if (!result) return std::unexpected(result.error());
  auto value = quantity_result(*result, 18);
  if (!value) return std::unexpected(value.error());
  // Only the low 32 bits count: an answer of 2^32 + 6 reads as 6, while 0 or 37 fall back to 18.
  const auto low = static_cast<uint32_t>(*value & 0xffffffffu);
  return low >= 1 && low <= 36 ? low : 18;
}

}  // namespace vz::wallet

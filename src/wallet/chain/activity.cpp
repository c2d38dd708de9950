/*
 * Builds the wallet's recent activity from a block explorer. copy_activity_account takes what the
 * fetch needs from the wallet state: address, explorer key and network. fetch_activity then asks
 * the explorer for the native list and the token list. activity_items merges both into items
 * sorted newest first and cut to kActivityRows. A list whose request or reply fails comes back
 * empty, so the other list still shows.
 */
#include "wallet/chain/activity.hpp"

#include <algorithm>
#include <charconv>
#include <optional>

#include "common/error_codes.hpp"
#include "common/http.hpp"
#include "common/url.hpp"
#include "common/json_depth.hpp"
#include "wallet/chain/balances.hpp"
#include "wallet/chain_core/quantity.hpp"
#include "wallet/vault/lock.hpp"

namespace vz::wallet {

namespace {

// A row's member when the row is an object and the member a string.
std::optional<std::string> member(const RpcValue& row, const char* name) {
  if (!row.is_object()) return std::nullopt;
  auto it = row.find(name);
  if (it == row.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

bool same_address(std::string_view a, std::string_view b) {
  // Lengths must match and letters compare ASCII case-insensitively, so mixed-case and lower-case
  // spellings of one address are equal.
  return a.size() == b.size() && std::ranges::equal(a, b, [](char x, char y) {
           const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
           return lower(x) == lower(y);
         });
}

// An optional sign then digits, within 64 bits; 0 for anything else.
int64_t read_timestamp(const std::optional<std::string>& text) {
  if (!text) return 0;
  std::string_view digits = *text;
  bool negative = false;
  if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) {
    negative = digits[0] == '-';
    digits.remove_prefix(1);
  }
  if (digits.empty() || !std::ranges::all_of(digits, [](char c) { return c >= '0' && c <= '9'; })) return 0;
  // Read with the sign so that the most negative value fits.
  const std::string signed_text = (negative ? "-" : "") + std::string(digits);
  int64_t value = 0;
  const auto [end, error] = std::from_chars(signed_text.data(), signed_text.data() + signed_text.size(), value);
  return error == std::errc() && end == signed_text.data() + signed_text.size() ? value : 0;
}

// An optional "+" then digits, within 32 bits; 18 for anything else.
uint32_t read_token_decimals(const std::optional<std::string>& text) {
  // For example, "+6" gives 6, while "6.0", "-6" and "4294967296" (past 32 bits) give 18.
  if (!text) return 18;
  std::string_view digits = *text;
  if (digits.starts_with('+')) digits.remove_prefix(1);
  if (digits.empty() || !std::ranges::all_of(digits, [](char c) { return c >= '0' && c <= '9'; })) return 18;
  uint32_t value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  return error == std::errc() && end == digits.data() + digits.size() ? value : 18;
}

ActivityItem item_of(const ActivityCopy& account, const RpcValue& row, std::string asset, uint32_t decimals,
                     bool success) {
  auto [direction, counterparty] =
      activity_direction(account.address, member(row, "from").value_or(""), member(row, "to").value_or(""));
  return ActivityItem{member(row, "hash").value_or(""),
                      std::move(direction),
                      std::move(counterparty),
                      std::move(asset),
                      format_token_amount(member(row, "value").value_or("0"), decimals),
                      read_timestamp(member(row, "timeStamp")),
                      success};
}

}  // namespace

std::expected<ActivityCopy, std::string> copy_activity_account(WalletState& state, const NetworkSettings& settings) {
  // auto_lock_check runs before the address is read. note_activity runs only after an address and
  // a non-empty key were both found; either failure returns before it.
  auto_lock_check(state);
  auto address = active_wallet_address(state);
  if (!address) return std::unexpected(address.error());
  const SecretBytes* key = explorer_key(state);
  if (!key || key->empty()) return std::unexpected(error_code::kNoApiKey);
  ActivityCopy copy{std::move(*address), *key, {}};
  note_activity(state);
  copy.network = active_network(state.registry, settings);
  return copy;
}

std::pair<std::string, std::string> activity_direction(std::string_view wallet, std::string_view from,
                                                       std::string_view to) {
  // A transfer from the wallet to itself matches here and reads as out, with the wallet as
  // counterparty.
  if (same_address(from, wallet)) return {"out", std::string(to)};
  return {"in", std::string(from)};
}

std::string format_token_amount(std::string_view base_units, uint32_t decimals) {
  const auto value = parse_decimal_quantity(base_units);
  return value ? format_amount(*value, decimals) : "0";
}

std::vector<RpcValue> fetch_explorer_list(const std::string& explorer_origin, const ActivityCopy& account,
                                          std::string_view action, const Limits& limits) {
  http::Request request;
  // Asks for the first page of 25 rows, newest first, so each list has at most 25 rows and the
  // merge sees at most 50. The API key travels in the query string.
  request.url = explorer_origin + "/v2/api?" +
                url::form_urlencoded({{"chainid", std::to_string(account.network.chain_id)},
                                       {"module", "account"},
                                       {"action", std::string(action)},
                                       {"address", account.address},
                                       {"sort", "desc"},
                                       {"page", "1"},
                                       {"offset", "25"},
                                       {"apikey", std::string(account.api_key.view())}});
  request.connect_timeout = limits.connect;
  request.total_timeout = limits.total;
  // Redirects are limited to the explorer's origin and to https, so the key in the URL goes
  // nowhere else.
  request.same_origin_redirects = true;
  request.https_redirects_only = true;
  const auto response = http::get(request);
  // A failed request, a reply that is not an object, or a result that is not an array all give an
  // empty list. An explorer that puts an error text in result therefore reads as no rows.
  if (!response) return {};
  const RpcValue body = json_depth::parse<RpcValue>(response->body);
  if (!body.is_object()) return {};
  const auto result = body.find("result");
  if (result == body.end() || !result->is_array()) return {};
  return {result->begin(), result->end()};
}

std::vector<ActivityItem> activity_items(const ActivityCopy& account, const std::vector<RpcValue>& native_rows,
                                         const std::vector<RpcValue>& token_rows) {
  std::vector<ActivityItem> items;
  for (const auto& row : native_rows) {
    const auto value = member(row, "value").value_or("0");
    // Zero-value native rows are kept only when the wallet sent them; zero-value rows sent to it
    // are dropped.
    if (value == "0" && !same_address(member(row, "from").value_or(""), account.address)) continue;
    const auto error = member(row, "isError");
    // Native amounts always use 18 decimals. A row counts as failed only when isError is present
    // and not "0".
    items.push_back(item_of(account, row, account.network.native_symbol, 18, !error || *error == "0"));
  }
  for (const auto& row : token_rows) {
    items.push_back(item_of(account, row, member(row, "tokenSymbol").value_or("TOKEN"),
                            read_token_decimals(member(row, "tokenDecimal")), true));
  }
  // Newest first. The stable sort keeps native rows ahead of token rows with the same timestamp.
  // Rows with an unreadable timestamp (0) fall behind all positive ones.
  std::ranges::stable_sort(items, std::greater<>{}, &ActivityItem::timestamp);
  if (items.size() > kActivityRows) items.resize(kActivityRows);
  return items;
}

std::vector<ActivityItem> fetch_activity(const std::string& explorer_origin, const ActivityCopy& account,
                                         const Limits& limits) {
  // The two requests run one after the other, each under the full limits, so the whole fetch can
  // take up to twice limits.total.
  const auto native_rows = fetch_explorer_list(explorer_origin, account, "txlist", limits);
  const auto token_rows = fetch_explorer_list(explorer_origin, account, "tokentx", limits);
  return activity_items(account, native_rows, token_rows);
}

}  // namespace vz::wallet

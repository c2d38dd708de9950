/*
 * Builds, prices and sends transfers. plan_transfer turns recipient and amount into a target, a
 * value and call data. fee_parameters and estimate_gas_limit price that plan. estimate_fee reports
 * the priced plan as a preview, while send_transfer repeats the same steps with a nonce, then
 * signs. copy_signing_key must run on the wallet state first; send_transfer works only from its
 * copy.
 */
#include "wallet/chain/transfer.hpp"

#include "common/error_codes.hpp"
#include "common/hex.hpp"
#include "common/text.hpp"
#include "wallet/crypto/keccak.hpp"
#include "wallet/vault/lock.hpp"

namespace vz::wallet {

namespace {

const U256 kGwei = 1'000'000'000;
const U256 kNativeGasLimit = 21000;

}  // namespace

std::expected<TransferPlan, std::string> plan_transfer(const Rpc& rpc, const Network& network, std::string_view to,
                                                       std::string_view amount, bool token) {
  const std::string_view recipient_text = text::trim(to);
  const auto recipient = read_address(recipient_text);
  // A mixed-case recipient must carry a valid checksum; the text is trimmed here because
  // read_address does not trim.
  if (!recipient || !checksum_holds(recipient_text, *recipient)) return std::unexpected(error_code::kBadRecipient);
  // The target starts as the recipient with 18 decimals and no data, which a native transfer
  // keeps; the token branch replaces the target and the decimals.
  TransferPlan plan{*recipient, 0, {}, 18, token, 0};
  if (token) {
    if (!network.wexa_token) return std::unexpected(error_code::kNoTokenOnNetwork);
    auto contract = read_address(*network.wexa_token);
    if (!contract) return std::unexpected(contract.error());
    plan.target = *contract;
    plan.decimals = erc20_decimals(rpc, *network.wexa_token).value_or(18);
  }
  const auto base_units = parse_amount(amount, plan.decimals);
  if (!base_units) return std::unexpected(error_code::kBadAmount);
  plan.amount = *base_units;
  // A token transfer sends no native value; recipient and amount travel in the call data to the
  // contract instead.
  if (token) plan.data = transfer_call_data(*recipient, *base_units);
  else plan.value = *base_units;
  return plan;
}

std::expected<FeeParameters, std::string> fee_parameters(const Rpc& rpc) {
  U256 priority = 2 * kGwei;
  if (auto result = rpc_call(rpc, "eth_maxPriorityFeePerGas", RpcValue::array())) {
    // A reply that is no string reads as 0 priority, while a malformed hex string, like a failed
    // request, keeps 2 gwei.
    priority = quantity_result(*result, 0).value_or(2 * kGwei);
  }
  auto block = rpc_call(rpc, "eth_getBlockByNumber", RpcValue::array({"latest", false}));
  if (!block) return std::unexpected(block.error());
  U256 base = 30 * kGwei;
  if (block->is_object()) {
    if (auto fee = block->find("baseFeePerGas"); fee != block->end() && fee->is_string()) {
      base = parse_hex_quantity(fee->get_ref<const std::string&>()).value_or(base);
    }
  }
  // Example: a 10 gwei base and 2 gwei priority give a max fee of 10 x 3 + 2 = 32 gwei; the
  // saturating helpers cap at 2^256 - 1 instead of wrapping.
  return FeeParameters{priority, saturating_add(saturating_mul(base, 3), priority)};
}

std::expected<U256, std::string> estimate_gas_limit(const Rpc& rpc, std::string_view from, const TransferPlan& plan) {
  const RpcValue call = {{"data", "0x" + hex::encode(plan.data)},
                         {"from", from},
                         {"to", "0x" + hex::encode(plan.target)},
                         {"value", hex_quantity(plan.value)}};
  auto estimate = [&]() -> std::expected<U256, std::string> {
    auto result = rpc_call(rpc, "eth_estimateGas", RpcValue::array({call, "latest"}));
    if (!result) return std::unexpected(result.error());
    return quantity_result(*result, kNativeGasLimit);
  }();
  // A native plan turns any failure into 21000, the cost of a plain value transfer; a token plan's
  // gas cannot be guessed, so its failure is passed on.
  if (estimate || !plan.is_token) return estimate.value_or(kNativeGasLimit);
  return std::unexpected(std::string(error_code::kEstimateFailed) + ": " + estimate.error());
}

std::expected<FeeEstimate, std::string> estimate_fee(const AccountCopy& account, std::string_view to,
                                                     std::string_view amount, std::string_view asset,
                                                     const Limits& limits) {
  const Rpc rpc{account.network.rpc, limits};
  const bool token = asks_for_token(asset);
  auto plan = plan_transfer(rpc, account.network, to, amount, token);
  if (!plan) return std::unexpected(plan.error());
  auto fees = fee_parameters(rpc);
  if (!fees) return std::unexpected(fees.error());
  auto gas_limit = estimate_gas_limit(rpc, account.address, *plan);
  if (!gas_limit) return std::unexpected(gas_limit.error());
  // Worst-case fee, e.g. 21000 x 32 gwei = 672000 gwei, shown as "0.000672000000000000".
  const U256 fee = saturating_mul(*gas_limit, fees->max_fee_per_gas);
  auto native = native_balance(rpc, account.address);
  if (!native) return std::unexpected(native.error());
  const U256 asset_balance =
      token ? erc20_balance_of(rpc, *account.network.wexa_token, account.address).value_or(0) : *native;
  const std::string& native_symbol = account.network.native_symbol;
  return FeeEstimate{native_symbol,
                     token ? "WEXA" : native_symbol,
                     gas_limit->str(),
                     format_amount(fee, 18),
                     format_amount(*native, 18),
                     format_amount(asset_balance, plan->decimals),
                     *native >= saturating_add(fee, plan->value),
                     asset_balance >= plan->amount};
}

std::expected<SigningCopy, std::string> copy_signing_key(WalletState& state, const NetworkSettings& settings) {
  // Unlike copy_active_account, a lock by the idle check ends the call here, since signing needs
  // the key.
  if (auto_lock_check(state)) return std::unexpected(error_code::kLocked);
  const auto& active_id = state.registry.active_id;
  if (!active_id) return std::unexpected(error_code::kNoActiveWallet);
  const auto key = state.keys.find(*active_id);
  // An entry that exists but holds no key also counts as locked.
  if (key == state.keys.end() || !key->second) return std::unexpected(error_code::kLocked);
  // The secret is copied out so that the send works from this copy rather than from the state; the
  // address is lower-cased for the RPC requests.
  SigningCopy copy{SecretBytes(key->second->secret()), text::ascii_lower(key->second->address()), {}};
  note_activity(state);
  copy.network = active_network(state.registry, settings);
  return copy;
}

std::expected<std::string, std::string> send_transfer(const SigningCopy& key, std::string_view to,
                                                      std::string_view amount, std::string_view asset,
                                                      const Limits& limits) {
  const Rpc rpc{key.network.rpc, limits};
  auto plan = plan_transfer(rpc, key.network, to, amount, asks_for_token(asset));
  if (!plan) return std::unexpected(plan.error());
  // The "pending" count includes transactions already in the node's pool, so a second send before
  // the first is mined takes the next nonce.
  auto count = rpc_call(rpc, "eth_getTransactionCount", RpcValue::array({key.from, "pending"}));
  if (!count) return std::unexpected(count.error());
  auto nonce = quantity_result(*count, 0);
  if (!nonce) return std::unexpected(nonce.error());
  auto fees = fee_parameters(rpc);
  if (!fees) return std::unexpected(fees.error());
  auto gas_limit = estimate_gas_limit(rpc, key.from, *plan);
  if (!gas_limit) return std::unexpected(gas_limit.error());
  auto balance = native_balance(rpc, key.from);
  if (!balance) return std::unexpected(balance.error());
  if (*balance < saturating_add(saturating_mul(*gas_limit, fees->max_fee_per_gas), plan->value))
    return std::unexpected(error_code::kInsufficientGas);
  const Eip1559Transaction tx{key.network.chain_id, *nonce,      fees->priority_fee_per_gas, fees->max_fee_per_gas,
                              *gas_limit,           plan->target, plan->value,                plan->data};
  auto raw = sign_transaction(tx, key.secret.span());
  if (!raw) return std::unexpected(raw.error());
  auto hash = rpc_call_once(rpc, "eth_sendRawTransaction", RpcValue::array({"0x" + hex::encode(*raw)}));
  // A broadcast whose answer is lost may still be mined: name the transaction so that the user can
  // look for it, rather than send again and pay twice.
  const auto maybe_sent = [&](std::string_view why) {
    return std::unexpected(std::string(error_code::kMaybeSent) + ": 0x" + hex::encode(keccak256(*raw)) + ": " + std::string(why));
  };
  if (!hash) {
    // Only an uncertain outcome names the hash; a refusal by the node or a request that never left
    // broadcast nothing, so its text is passed on alone.
    if (hash.error().outcome_unknown) return maybe_sent(hash.error().text);
    return std::unexpected(std::move(hash.error().text));
  }
  // A result that is no string gives no hash to report, yet the node did answer, so the send is
  // still reported as maybe sent.
  if (!hash->is_string()) return maybe_sent("send: no tx hash");
  return hash->get<std::string>();
}

}  // namespace vz::wallet

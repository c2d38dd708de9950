// The node client, balances, the fee preview and sending against a scripted loopback node: the
// exact requests and their order, every fallback and failure text.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <string>
#include <vector>

#include "../common/silent_peer.hpp"
#include "common/hex.hpp"
#include "common/text.hpp"
#include "fake_chain.hpp"
#include "wallet/chain/balances.hpp"
#include "wallet/chain/transfer.hpp"
#include "wallet/crypto/keccak.hpp"
#include "wallet/crypto/keys.hpp"

using namespace vz::wallet;
using namespace vz::wallet::testing;
using namespace std::chrono_literals;

namespace {

// Every byte is 0x11. The tests build the same address as an Address filled with 0x11.
const std::string kToken = "0x1111111111111111111111111111111111111111";
const std::string kRecipient = "0x2222222222222222222222222222222222222222";
// The stored, checksummed address of the sender; requests of a send use it in lower case.
const std::string kSecret = "4646464646464646464646464646464646464646464646464646464646464646";

// The checksummed address of kSecret, as the registry stores it. Sends lower-case it.
std::string sender_checksummed() { return address_of_secret(vz::hex::decode(kSecret).value()).value(); }

// The amoy network pointed at a loopback node. The token is optional so a test can take it away.
Network network_at(const std::string& rpc, std::optional<std::string> token = kToken) {
  return Network{"amoy", "Polygon Amoy", 80002, rpc, "https://amoy.example", "POL", std::move(token), true};
}

// Renders a success as its JSON and a failure with an "error: " prefix, so one string comparison
// covers both.
std::string text_of(const std::expected<RpcValue, std::string>& r) { return r ? r->dump() : "error: " + r.error(); }

template <class T>
std::string json_of(const std::expected<T, std::string>& r) {
  // Same as text_of for any result type that converts to vz::Json.
  return r ? vz::to_compact(vz::Json(*r)) : "error: " + r.error();
}

// Token calls: decimals() gets `decimals`, balanceOf gets `balance` (each a whole reply body).
void answer_token_calls(FakeNode& node, std::string decimals, std::string balance) {
  // Tells the two token calls apart by their call data: exactly kDecimalsCallData gets decimals,
  // and every other eth_call gets balance.
  node.on("eth_call", [decimals, balance](const RpcValue& request) {
    return HttpReply{200, request["params"][0]["data"] == kDecimalsCallData ? decimals : balance};
  });
}

// A null error counts as no error, and an error object becomes its compact JSON with sorted keys.
// A null result is still a result. A missing result, or a top-level array, gives "rpc: no result".
// An HTTP 500 body is still read. A body that is not JSON fails to decode.
TEST(RpcCall, SendsOneRequestAndReadsTheReply) {
  FakeNode node;
  struct Case { std::string method; HttpReply reply; std::string expected; };
  const std::vector<Case> cases = {
      {"a", {200, R"({"id":7,"jsonrpc":"2.0","result":"0x1"})"}, R"("0x1")"},
      {"b", {200, R"({"error":null,"result":"0x2"})"}, R"("0x2")"},
      {"c", {200, R"({"error":{"message":"boom","code":-32000,"data":{"z":1,"a":2}}})"},
       R"(error: {"code":-32000,"data":{"a":2,"z":1},"message":"boom"})"},
      {"d", {200, R"({"result":null})"}, "null"},
      {"e", {200, "{}"}, "error: rpc: no result"},
      {"f", {200, R"([{"result":"0x1"}])"}, "error: rpc: no result"},
      {"g", {500, R"({"result":"0x3"})"}, R"("0x3")"},
      {"h", {200, "<html>busy</html>"}, "error: error decoding response body"},
      {"i", {200, R"({"result":{"b":1,"a":[1,"x"]}})"}, R"({"a":[1,"x"],"b":1})"},
  };
  // Each case answers under its own method name, so all cases run against one node.
  for (const auto& c : cases) node.on(c.method, [reply = c.reply](const RpcValue&) { return reply; });
  for (const auto& c : cases) EXPECT_EQ(text_of(rpc_call({node.origin()}, c.method, RpcValue::array())), c.expected) << c.method;
  ASSERT_FALSE(node.bodies().empty());
  // The request is compact JSON with sorted keys, id 1 and no whitespace.
  EXPECT_EQ(node.bodies()[0], R"({"id":1,"jsonrpc":"2.0","method":"a","params":[]})");
  EXPECT_EQ(node.content_types()[0], "application/json");
}

TEST(RpcCall, AnUnreachableOrSilentNodeFailsWithTheClientsText) {
  // Binding a listener and then closing it leaves a port that nothing listens on.
  vz::testing::Listener closed = vz::testing::listen_on_loopback(1);
  ::close(closed.fd);
  const auto unreachable = rpc_call({"http://127.0.0.1:" + std::to_string(closed.port)}, "eth_chainId", RpcValue::array());
  ASSERT_FALSE(unreachable.has_value());
  // Only a non-empty text is required, since the wording comes from the HTTP client.
  EXPECT_FALSE(unreachable.error().empty());

  // A node that takes the connection and never answers ends at the total time-out.
  vz::testing::SilentPeer silent;
  // The silent peer accepts the connection and never replies. "imeout" matches the error with
  // either case of its first letter.
  const auto waited = rpc_call({silent.origin(), Limits{1s, 300ms}}, "eth_chainId", RpcValue::array());
  ASSERT_FALSE(waited.has_value());
  EXPECT_NE(waited.error().find("imeout"), std::string::npos) << waited.error();
}

// Arrays `levels` deep around an empty centre.
std::string nested(std::size_t levels) { return std::string(levels, '[') + std::string(levels, ']'); }

// 70000 levels in the error member or in the result are both refused at decoding. 127 nested
// arrays plus the reply object make 128 levels and pass; 128 plus the object fail.
TEST(RpcCall, ADeeplyNestedReplyIsRefusedBeforeAnythingWalksIt) {
  FakeNode node;
  struct Case { std::string method, body, expected; };
  const std::vector<Case> cases = {
      // Written out as text, an error member this deep overflowed the stack.
      {"error", R"({"error":)" + nested(70'000) + "}", "error: error decoding response body"},
      {"result", R"({"result":)" + nested(70'000) + "}", "error: error decoding response body"},
      // 128 levels with the reply object itself are read; one more is not.
      {"deepest", R"({"result":)" + nested(127) + "}", nested(127)},
      {"deeper", R"({"result":)" + nested(128) + "}", "error: error decoding response body"},
  };
  for (const auto& c : cases) node.on(c.method, [body = c.body](const RpcValue&) { return HttpReply{200, body}; });
  for (const auto& c : cases) {
    const std::string text = text_of(rpc_call({node.origin()}, c.method, RpcValue::array()));
    // Only the first 300 characters are compared, so a failure message stays short.
    EXPECT_EQ(text.substr(0, 300), c.expected) << c.method;
  }
  // A later call still succeeds, so neither the client nor the node is left broken by the
  // refusals.
  node.result("after", R"("0x1")");
  EXPECT_EQ(text_of(rpc_call({node.origin()}, "after", RpcValue::array())), R"("0x1")");
}

// The test sends each redirect status to a second node. The client refuses the redirect with a
// fixed text, and the second node never receives a request body.
TEST(RpcCall, TheRequestNeverFollowsARedirectToAnotherHost) {
  FakeNode elsewhere;
  elsewhere.result("eth_chainId", R"("0x1")");
  FakeNode node;
  for (const int status : {301, 302, 307, 308}) {
    // Captures status by reference, which works because the call below runs within the same loop
    // pass.
    node.on("eth_chainId", [&](const RpcValue&) { return HttpReply{status, elsewhere.origin() + "/"}; });
    EXPECT_EQ(text_of(rpc_call({node.origin()}, "eth_chainId", RpcValue::array())), "error: redirect to another origin refused")
        << status;
  }
  EXPECT_TRUE(elsewhere.bodies().empty());
}

// One result answers both reads. null or a non-string reads as a zero balance and 18 decimals.
// Decimals up to 36 are kept, and 37 becomes 18. 0x100000006 (past 32 bits) gives 6. Malformed hex
// fails both reads with the parser's text.
TEST(ChainReads, BalancesAndDecimals) {
  FakeNode node;
  const Rpc rpc{node.origin()};
  struct Case { std::string result; std::string balance; std::string decimals; };
  const std::vector<Case> cases = {
      {"null", "0", "18"},
      {R"("0x0")", "0", "18"},
      {R"("0x6")", "6", "6"},
      {R"("0x24")", "36", "36"},
      {R"("0x25")", "37", "18"},
      {R"("0x100000006")", "4294967302", "6"},
      {"12", "0", "18"},
      {R"("0xzz")", "error: Invalid character 'z' at position 0", "error: Invalid character 'z' at position 0"},
  };
  for (const auto& c : cases) {
    node.result("eth_getBalance", c.result);
    node.result("eth_call", c.result);
    const auto balance = native_balance(rpc, "0xabc");
    EXPECT_EQ(balance ? balance->str() : "error: " + balance.error(), c.balance) << c.result;
    const auto decimals = erc20_decimals(rpc, kToken);
    EXPECT_EQ(decimals ? std::to_string(*decimals) : "error: " + decimals.error(), c.decimals) << c.result;
  }
}

// Three requests in order: the native balance, balanceOf, then decimals. 0xde0b6b3a7640000 is
// 10^18 wei (1 POL), and 0x2625a0 is 2500000, shown as 2.5 at 6 decimals.
TEST(Balances, ReadsNativeThenTokenThenDecimals) {
  FakeNode node;
  const std::string owner = sender_checksummed();
  node.result("eth_getBalance", R"("0xde0b6b3a7640000")");
  answer_token_calls(node, R"({"result":"0x6"})", R"({"result":"0x2625a0"})");
  EXPECT_EQ(json_of(read_balances({owner, network_at(node.origin())})),
            R"({"network":"Polygon Amoy","native_symbol":"POL","native":"1.000000000000000000","wexa":"2.500000"})");
  const auto bodies = node.bodies();
  ASSERT_EQ(bodies.size(), 3u);
  // The owner goes out in the stored checksummed form, unlike a send.
  EXPECT_EQ(bodies[0], R"({"id":1,"jsonrpc":"2.0","method":"eth_getBalance","params":[")" + owner + R"(","latest"]})");
  EXPECT_EQ(bodies[1], R"({"id":1,"jsonrpc":"2.0","method":"eth_call","params":[{"data":")" + balance_of_call_data(owner) +
                           R"(","to":")" + kToken + R"("},"latest"]})");
  EXPECT_EQ(bodies[2], R"({"id":1,"jsonrpc":"2.0","method":"eth_call","params":[{"data":"0x313ce567","to":")" + kToken +
                           R"("},"latest"]})");
}

// A token failure never fails the read: the native balance is still reported. With no token the
// node is asked once. A refused balanceOf leaves wexa null and skips decimals. Refused decimals
// show the 5 base units at 18 decimals.
TEST(Balances, TokenFailuresAreNotReported) {
  struct Case { std::string name; std::optional<std::string> token; bool balance_fails; bool decimals_fail; std::string wexa; size_t requests; };
  const std::vector<Case> cases = {
      {"no token on the network", std::nullopt, false, false, "null", 1},
      {"balanceOf refused", kToken, true, false, "null", 2},
      {"decimals refused", kToken, false, true, R"("0.000000000000000005")", 3},
  };
  for (const auto& c : cases) {
    FakeNode node;
    node.result("eth_getBalance", "null");
    const std::string refused = R"({"error":{"code":3,"message":"revert"}})";
    answer_token_calls(node, c.decimals_fail ? refused : R"({"result":"0x2"})", c.balance_fails ? refused : R"({"result":"0x5"})");
    EXPECT_EQ(json_of(read_balances({"0xabc", network_at(node.origin(), c.token)})),
              R"({"network":"Polygon Amoy","native_symbol":"POL","native":"0.000000000000000000","wexa":)" + c.wexa + "}")
        << c.name;
    EXPECT_EQ(node.bodies().size(), c.requests) << c.name;
  }
  FakeNode node;
  // Only a failed native balance fails the whole read, and nothing after it is asked.
  node.error("eth_getBalance", R"({"message":"down","code":-1})");
  EXPECT_EQ(json_of(read_balances({"0xabc", network_at(node.origin())})), R"(error: {"code":-1,"message":"down"})");
  EXPECT_EQ(node.methods(), std::vector<std::string>{"eth_getBalance"});
}

// A node with a 30 gwei base fee, a 2 gwei tip, a 21000 estimate and the balances given.
void script_fees(FakeNode& node, const std::string& native_balance = R"("0xde0b6b3a7640000")") {
  // 0x77359400 is 2 gwei and 0x6fc23ac00 is 30 gwei. So the fee rule gives 3 × 30 + 2 = 92 gwei
  // per gas, and 21000 × 92 gwei = 0.001932 POL, the fee most tests expect.
  node.result("eth_maxPriorityFeePerGas", R"("0x77359400")");
  node.result("eth_getBlockByNumber", R"({"number":"0x10","baseFeePerGas":"0x6fc23ac00"})");
  // 0x5208 is 21000.
  node.result("eth_estimateGas", R"("0x5208")");
  node.result("eth_getBalance", native_balance);
  // Nonce 9, which every scripted send signs with.
  node.result("eth_getTransactionCount", R"("0x9")");
  node.result("eth_sendRawTransaction", R"("0xfeed")");
  answer_token_calls(node, R"({"result":"0x6"})", R"({"result":"0x2625a0"})");
}

TEST(FeeEstimate, NativeRequestsInOrder) {
  FakeNode node;
  script_fees(node);
  const std::string owner = sender_checksummed();
  // 0.5 POL plus the 0.001932 fee fits in the 1 POL balance, so both flags are true.
  EXPECT_EQ(json_of(estimate_fee({owner, network_at(node.origin())}, kRecipient, "0.5", "native")),
            R"({"native_symbol":"POL","asset_symbol":"POL","gas_limit":"21000","fee_native":"0.001932000000000000",)"
            R"("native_balance":"1.000000000000000000","asset_balance":"1.000000000000000000","enough_for_gas":true,"enough_balance":true})");
  // Four requests with no token call. The estimate goes out with data "0x" and the value 0.5 POL,
  // that is 0x6f05b59d3b20000 wei.
  const std::vector<std::string> expected = {
      R"({"id":1,"jsonrpc":"2.0","method":"eth_maxPriorityFeePerGas","params":[]})",
      R"({"id":1,"jsonrpc":"2.0","method":"eth_getBlockByNumber","params":["latest",false]})",
      R"({"id":1,"jsonrpc":"2.0","method":"eth_estimateGas","params":[{"data":"0x","from":")" + owner + R"(","to":")" + kRecipient +
          R"(","value":"0x6f05b59d3b20000"},"latest"]})",
      R"({"id":1,"jsonrpc":"2.0","method":"eth_getBalance","params":[")" + owner + R"(","latest"]})",
  };
  EXPECT_EQ(node.bodies(), expected);
}

TEST(FeeEstimate, TokenRequestsInOrder) {
  FakeNode node;
  script_fees(node);
  const std::string owner = sender_checksummed();
  // 3 tokens exceed the 2.5 held, so enough_balance is false, while the native balance still
  // covers the gas.
  EXPECT_EQ(json_of(estimate_fee({owner, network_at(node.origin())}, kRecipient, "3", "wexa")),
            R"({"native_symbol":"POL","asset_symbol":"WEXA","gas_limit":"21000","fee_native":"0.001932000000000000",)"
            R"("native_balance":"1.000000000000000000","asset_balance":"2.500000","enough_for_gas":true,"enough_balance":false})");
  // Decimals come first because the amount is parsed with them. Then come the fee, estimate and
  // native balance, and balanceOf comes last.
  EXPECT_EQ(node.methods(), (std::vector<std::string>{"eth_call", "eth_maxPriorityFeePerGas", "eth_getBlockByNumber",
                                                      "eth_estimateGas", "eth_getBalance", "eth_call"}));
  Address recipient{};
  recipient.fill(0x22);
  // bodies()[3] is eth_estimateGas. It calls the token contract with value 0 and a transfer of 3 ×
  // 10^6 base units to the recipient.
  const auto estimate = RpcValue::parse(node.bodies()[3])["params"][0];
  EXPECT_EQ(estimate.dump(), RpcValue({{"data", "0x" + vz::hex::encode(transfer_call_data(recipient, 3'000'000))},
                                       {"from", owner},
                                       {"to", kToken},
                                       {"value", "0x0"}})
                                 .dump());
}

// A missing or unreadable tip becomes 2 gwei, but a tip sent as a JSON number becomes 0, giving
// 21000 × 90 gwei = 0.00189. A block with no readable base fee counts as 30 gwei. A 1 gwei base
// fee gives 21000 × (3 + 2) gwei = 0.000105. A numeric estimate becomes 21000. A hex estimate is
// used as it is: 21001 × 92 gwei = 0.001932092.
TEST(FeeEstimate, FallbacksOfTheFeeRule) {
  struct Case { std::string name; std::function<void(FakeNode&)> change; std::string fee_native; };
  const std::vector<Case> cases = {
      {"no priority method: 2 gwei", [](FakeNode& n) { n.error("eth_maxPriorityFeePerGas", R"({"code":-32601})"); }, "0.001932000000000000"},
      {"unreadable priority: 2 gwei", [](FakeNode& n) { n.result("eth_maxPriorityFeePerGas", R"("0xq")"); }, "0.001932000000000000"},
      {"priority as a number: 0", [](FakeNode& n) { n.result("eth_maxPriorityFeePerGas", "2000000000"); }, "0.001890000000000000"},
      {"block without base fee: 30 gwei", [](FakeNode& n) { n.result("eth_getBlockByNumber", R"({"baseFeePerGas":7})"); }, "0.001932000000000000"},
      {"null block: 30 gwei", [](FakeNode& n) { n.result("eth_getBlockByNumber", "null"); }, "0.001932000000000000"},
      {"1 gwei base fee", [](FakeNode& n) { n.result("eth_getBlockByNumber", R"({"baseFeePerGas":"0x3b9aca00"})"); }, "0.000105000000000000"},
      {"estimate as a number: 21000", [](FakeNode& n) { n.result("eth_estimateGas", "50000"); }, "0.001932000000000000"},
      {"the node's estimate, no margin", [](FakeNode& n) { n.result("eth_estimateGas", R"("0x5209")"); }, "0.001932092000000000"},
  };
  for (const auto& c : cases) {
    FakeNode node;
    script_fees(node);
    c.change(node);
    // Amount 0 keeps these cases about the fee alone.
    const auto estimate = estimate_fee({"0xabc", network_at(node.origin())}, kRecipient, "0", "native");
    ASSERT_TRUE(estimate.has_value()) << c.name << ": " << estimate.error();
    EXPECT_EQ(estimate->fee_native, c.fee_native) << c.name;
  }
}

// The recipient is checked before the asset and the amount, and all three before any request.
// After that, requests stop at the first refusal, and the request count shows how far each case
// got.
TEST(FeeEstimate, FailuresInTheirOrder) {
  struct Case { std::string name; std::string to; std::string amount; std::string asset; std::optional<std::string> token;
                std::function<void(FakeNode&)> change; std::string answer; size_t requests; };
  // Leaves the scripted node unchanged.
  const auto none = [](FakeNode&) {};
  const std::string checksummed = "0x5aAeb6053F3E94C9b9A09f33669435E7Ef1BeAed";
  // An amount finer than the token's 6 decimals is cut off, not refused. A refused block stops
  // after the tip request. A refused token estimate becomes ESTIMATE_FAILED after decimals, tip,
  // block and estimate. A refused balance passes on the node's own text. "WEXA" and " wexa" do not
  // equal "wexa", so they take the native path.
  const std::vector<Case> cases = {
      {"upper-case prefix", "0X" + kRecipient.substr(2), "1", "native", kToken, none, "BAD_RECIPIENT", 0},
      {"39 digits", kRecipient.substr(0, 41), "1", "native", kToken, none, "BAD_RECIPIENT", 0},
      {"41 digits", kRecipient + "2", "1", "native", kToken, none, "BAD_RECIPIENT", 0},
      {"non-hex digit", kRecipient.substr(0, 41) + "g", "1", "native", kToken, none, "BAD_RECIPIENT", 0},
      {"checksum broken", "0x5aAeb6053F3E94C9b9A09f33669435E7Ef1BeAeD", "1", "native", kToken, none, "BAD_RECIPIENT", 0},
      {"recipient before amount", "0x12", " 1", "native", kToken, none, "BAD_RECIPIENT", 0},
      {"no token on the network", kRecipient, "1", "wexa", std::nullopt, none, "NO_TOKEN_ON_NETWORK", 0},
      {"token contract unreadable", kRecipient, "1", "wexa", "0x12", none, "invalid address", 0},
      {"leading space", kRecipient, " 1", "native", kToken, none, "BAD_AMOUNT", 0},
      {"negative", kRecipient, "-1", "native", kToken, none, "BAD_AMOUNT", 0},
      {"token amount past its decimals fits", kRecipient, "1.0000001", "wexa", kToken, none, "ok", 6},
      {"block refused", kRecipient, "1", "native", kToken,
       [](FakeNode& n) { n.error("eth_getBlockByNumber", R"({"message":"no","code":1})"); }, R"({"code":1,"message":"no"})", 2},
      {"token estimate refused", kRecipient, "1", "wexa", kToken,
       [](FakeNode& n) { n.error("eth_estimateGas", R"({"message":"execution reverted","code":3})"); },
       R"(ESTIMATE_FAILED: {"code":3,"message":"execution reverted"})", 4},
      {"token estimate unreadable", kRecipient, "1", "wexa", kToken,
       [](FakeNode& n) { n.result("eth_estimateGas", R"("0x0x0xg")"); }, "ESTIMATE_FAILED: Invalid character 'g' at position 1", 4},
      {"balance refused", kRecipient, "1", "native", kToken,
       [](FakeNode& n) { n.error("eth_getBalance", R"("down")"); }, R"("down")", 4},
      {"spaced and wrapped recipient", "\n 0x" + std::string(20, '2') + " \t" + std::string(20, '2') + "\r\n", "1", "native", kToken, none, "ok", 4},
      {"checksummed recipient", checksummed, "1", "native", kToken, none, "ok", 4},
      {"WEXA is the native coin", kRecipient, "1", "WEXA", kToken, none, "ok", 4},
      {"' wexa' is the native coin", kRecipient, "1", " wexa", kToken, none, "ok", 4},
  };
  for (const auto& c : cases) {
    FakeNode node;
    script_fees(node);
    c.change(node);
    const auto estimate = estimate_fee({"0xabc", network_at(node.origin(), c.token)}, c.to, c.amount, c.asset);
    EXPECT_EQ(estimate ? "ok" : estimate.error(), c.answer) << c.name;
    EXPECT_EQ(node.bodies().size(), c.requests) << c.name;
  }
}

// For native coin a refused estimate falls back to 21000 gas and the preview still answers. With a
// 1 wei balance both flags are false.
TEST(FeeEstimate, ANativeTransferTheNodeRefusesStillPreviews) {
  FakeNode node;
  script_fees(node, R"("0x1")");
  node.error("eth_estimateGas", R"({"code":-32000,"message":"insufficient funds"})");
  const auto estimate = estimate_fee({"0xabc", network_at(node.origin())}, kRecipient, "5", "native");
  ASSERT_TRUE(estimate.has_value()) << estimate.error();
  EXPECT_EQ(estimate->gas_limit, "21000");
  EXPECT_FALSE(estimate->enough_for_gas);
  EXPECT_FALSE(estimate->enough_balance);

  // A zero amount compares the balance with the fee alone; a failed token balance reads as zero.
  FakeNode token_node;
  // The balance equals the fee exactly and enough_for_gas holds, so an equal balance counts as
  // enough.
  script_fees(token_node, R"("0x6dd24cdb4c000")");  // 0.001932 exactly
  answer_token_calls(token_node, R"({"result":"0x6"})", R"({"error":{"code":3}})");
  for (const auto& [amount, enough_balance] : std::vector<std::pair<std::string, bool>>{{"0", true}, {"0.000001", false}}) {
    const auto token = estimate_fee({"0xabc", network_at(token_node.origin())}, kRecipient, amount, "wexa");
    ASSERT_TRUE(token.has_value()) << token.error();
    EXPECT_EQ(token->asset_balance, "0.000000");
    EXPECT_TRUE(token->enough_for_gas);
    EXPECT_EQ(token->enough_balance, enough_balance) << amount;
  }
}

// The signer of every send test: kSecret's bytes, the lower-cased sender, and the network at rpc.
SigningCopy signing_copy(const std::string& rpc, std::optional<std::string> token = kToken) {
  return SigningCopy{vz::SecretBytes(std::span<const uint8_t>(vz::hex::decode(kSecret).value())),
                     vz::text::ascii_lower(sender_checksummed()), network_at(rpc, std::move(token))};
}

// The transaction a native send signs on the scripted node: chain 80002, a 2 gwei tip, a 92 gwei
// max fee, 21000 gas, and to kRecipient, twenty 0x22 bytes.
Eip1559Transaction expected_native(const U256& nonce, const U256& value) {
  Eip1559Transaction tx{80002, nonce, 2'000'000'000, 92'000'000'000, 21000, {}, value, {}};
  tx.to.fill(0x22);
  return tx;
}

// The hex envelope the send should broadcast for tx.
std::string raw_of(const Eip1559Transaction& tx) {
  return "0x" + vz::hex::encode(sign_transaction(tx, vz::hex::decode(kSecret).value()).value());
}

// The transaction's own hash, as the node would name it.
std::string hash_of(const Eip1559Transaction& tx) {
  return "0x" + vz::hex::encode(keccak256(sign_transaction(tx, vz::hex::decode(kSecret).value()).value()));
}

// A send asks for the pending nonce first, then takes the same four steps as a preview, then
// broadcasts. Every request carries the lower-case sender, and the envelope equals one signed here
// with nonce 9 and 0.5 POL.
TEST(Send, NativeRequestsInOrderWithTheLowerCaseSender) {
  FakeNode node;
  script_fees(node);
  const auto key = signing_copy(node.origin());
  // The lower-case form must differ from the stored one, or the expected bodies would not test the
  // case.
  ASSERT_NE(sender_checksummed(), key.from);
  EXPECT_EQ(json_of(send_transfer(key, kRecipient, "0.5", "native")), R"("0xfeed")");
  const U256 half = boost::multiprecision::pow(U256(10), 18) / 2;
  const std::vector<std::string> expected = {
      R"({"id":1,"jsonrpc":"2.0","method":"eth_getTransactionCount","params":[")" + key.from + R"(","pending"]})",
      R"({"id":1,"jsonrpc":"2.0","method":"eth_maxPriorityFeePerGas","params":[]})",
      R"({"id":1,"jsonrpc":"2.0","method":"eth_getBlockByNumber","params":["latest",false]})",
      R"({"id":1,"jsonrpc":"2.0","method":"eth_estimateGas","params":[{"data":"0x","from":")" + key.from + R"(","to":")" +
          kRecipient + R"(","value":"0x6f05b59d3b20000"},"latest"]})",
      R"({"id":1,"jsonrpc":"2.0","method":"eth_getBalance","params":[")" + key.from + R"(","latest"]})",
      R"({"id":1,"jsonrpc":"2.0","method":"eth_sendRawTransaction","params":[")" + raw_of(expected_native(9, half)) + R"("]})",
  };
  EXPECT_EQ(node.bodies(), expected);
}

// The broadcast carries value 0, the token contract as to, and a transfer of 1000 × 10^6 base
// units.
TEST(Send, TokenAsksForDecimalsFirstAndNeverReadsTheTokenBalance) {
  FakeNode node;
  script_fees(node);
  // Every eth_call answers 6, so a balanceOf would still succeed. The method list shows that none
  // was made.
  node.on("eth_call", [](const RpcValue&) { return HttpReply{200, R"({"result":"0x6"})"}; });
  EXPECT_EQ(json_of(send_transfer(signing_copy(node.origin()), kRecipient, "1000", "wexa")), R"("0xfeed")");
  EXPECT_EQ(node.methods(), (std::vector<std::string>{"eth_call", "eth_getTransactionCount", "eth_maxPriorityFeePerGas",
                                                      "eth_getBlockByNumber", "eth_estimateGas", "eth_getBalance",
                                                      "eth_sendRawTransaction"}));
  Address recipient{};
  recipient.fill(0x22);
  Eip1559Transaction tx{80002, 9, 2'000'000'000, 92'000'000'000, 21000, {}, 0, transfer_call_data(recipient, 1'000'000'000)};
  tx.to.fill(0x11);
  EXPECT_EQ(RpcValue::parse(node.bodies().back())["params"][0], raw_of(tx));
}

TEST(Send, TheBalanceMustPayGasAndValue) {
  // 21000 gas at 92 gwei plus 1 wei sent.
  const U256 needed = U256(21000) * 92'000'000'000u + 1;
  // Exactly needed sends. One wei less is refused after the balance read and before broadcast.
  for (const auto& [balance, answer] : std::vector<std::pair<U256, std::string>>{{needed, R"("0xfeed")"},
                                                                               {needed - 1, "error: INSUFFICIENT_GAS"}}) {
    FakeNode node;
    script_fees(node, "\"" + hex_quantity(balance) + "\"");
    EXPECT_EQ(json_of(send_transfer(signing_copy(node.origin()), kRecipient, "0.000000000000000001", "native")), answer);
    EXPECT_EQ(node.methods().back(), answer == "error: INSUFFICIENT_GAS" ? "eth_getBalance" : "eth_sendRawTransaction");
  }
}

// Failures before the broadcast return the node's text. Failures after it return MAYBE_SENT with
// the transaction's own hash. A refused native estimate still sends at 21000 gas; a refused token
// estimate signs nothing. A hash answer is passed on unchecked.
TEST(Send, FallbacksAndFailures) {
  const U256 one = boost::multiprecision::pow(U256(10), 18);
  // The hash of the transaction each broadcast case signs: nonce 9, 0.1 POL.
  const std::string sent = hash_of(expected_native(9, one / 10));
  struct Case { std::string name; std::string asset; std::function<void(FakeNode&)> change; std::string answer; std::string last; };
  const std::vector<Case> cases = {
      {"null nonce is 0", "native", [](FakeNode& n) { n.result("eth_getTransactionCount", "null"); }, R"("0xfeed")", "eth_sendRawTransaction"},
      {"unreadable nonce", "native", [](FakeNode& n) { n.result("eth_getTransactionCount", R"("0xnope")"); },
       "error: Invalid character 'n' at position 0", "eth_getTransactionCount"},
      {"nonce refused", "native", [](FakeNode& n) { n.error("eth_getTransactionCount", R"({"code":-1})"); },
       R"(error: {"code":-1})", "eth_getTransactionCount"},
      {"native estimate refused: 21000", "native", [](FakeNode& n) { n.error("eth_estimateGas", R"({"code":3})"); }, R"("0xfeed")",
       "eth_sendRawTransaction"},
      {"token estimate refused: nothing signed", "wexa", [](FakeNode& n) { n.error("eth_estimateGas", R"({"message":"x","code":3})"); },
       R"(error: ESTIMATE_FAILED: {"code":3,"message":"x"})", "eth_estimateGas"},
      {"unreadable balance", "native", [](FakeNode& n) { n.result("eth_getBalance", R"("0x-1")"); },
       "error: Invalid character '-' at position 0", "eth_getBalance"},
      {"broadcast refused", "native", [](FakeNode& n) { n.error("eth_sendRawTransaction", R"({"message":"nonce too low","code":-32000})"); },
       R"(error: {"code":-32000,"message":"nonce too low"})", "eth_sendRawTransaction"},
      // An answer without a hash leaves open whether the node took it: the transaction is named.
      {"broadcast answers null", "native", [](FakeNode& n) { n.result("eth_sendRawTransaction", "null"); },
       "error: MAYBE_SENT: " + sent + ": send: no tx hash", "eth_sendRawTransaction"},
      {"broadcast answers a number", "native", [](FakeNode& n) { n.result("eth_sendRawTransaction", "7"); },
       "error: MAYBE_SENT: " + sent + ": send: no tx hash", "eth_sendRawTransaction"},
      {"broadcast answer unreadable", "native",
       [](FakeNode& n) { n.on("eth_sendRawTransaction", [](const RpcValue&) { return HttpReply{502, "<html>Bad Gateway</html>"}; }); },
       "error: MAYBE_SENT: " + sent + ": error decoding response body", "eth_sendRawTransaction"},
      {"broadcast answer not JSON-RPC", "native", [](FakeNode& n) { n.on("eth_sendRawTransaction", [](const RpcValue&) { return HttpReply{200, "{}"}; }); },
       "error: MAYBE_SENT: " + sent + ": rpc: no result", "eth_sendRawTransaction"},
      {"hash passed on unchanged", "native", [](FakeNode& n) { n.result("eth_sendRawTransaction", R"("0xAbC not checked")"); },
       R"("0xAbC not checked")", "eth_sendRawTransaction"},
  };
  for (const auto& c : cases) {
    FakeNode node;
    script_fees(node);
    c.change(node);
    EXPECT_EQ(json_of(send_transfer(signing_copy(node.origin()), kRecipient, "0.1", c.asset)), c.answer) << c.name;
    // The last method asked shows where the send stopped.
    EXPECT_EQ(node.methods().back(), c.last) << c.name;
  }
  // A null nonce is signed as 0.
  FakeNode node;
  script_fees(node);
  node.result("eth_getTransactionCount", "null");
  ASSERT_TRUE(send_transfer(signing_copy(node.origin()), kRecipient, "0.1", "native").has_value());
  EXPECT_EQ(RpcValue::parse(node.bodies().back())["params"][0], raw_of(expected_native(0, one / 10)));
}

TEST(Send, ABroadcastWhoseAnswerNeverComesNamesTheTransaction) {
  FakeNode node;
  script_fees(node);
  std::atomic<bool> released = false;
  // Holds the broadcast until released or for 30 seconds, far past the client's 2-second limits.
  node.on("eth_sendRawTransaction", [&](const RpcValue&) {
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (!released && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
    return HttpReply{200, R"({"result":"0xfeed"})"};
  });
  const auto answer = send_transfer(signing_copy(node.origin()), kRecipient, "0.1", "native", Limits{2s, 2s});
  // Set after the answer so that the node's handler can return and the node can shut down.
  released = true;
  ASSERT_FALSE(answer.has_value());
  const std::string named = "MAYBE_SENT: " + hash_of(expected_native(9, boost::multiprecision::pow(U256(10), 17))) + ": ";
  // Even with no answer, the error names the hash of the signed transaction, nonce 9 and 0.1 POL.
  EXPECT_TRUE(answer.error().starts_with(named)) << answer.error();
  EXPECT_NE(answer.error().find("imeout"), std::string::npos) << answer.error();
}

// A state with one wallet of the test key, unlocked unless asked, on a clock the test moves.
struct StateOnClock {
  WalletState state;
  // The test's clock starts at 1000 hours and moves only when a test adds to it.
  Instant clock{std::chrono::hours(1000)};
  explicit StateOnClock(bool unlocked) {
    // now reads clock through this, so the object must stay where it was built.
    state.now = [this] { return clock; };
    state.registry.wallets.push_back({"w1", "One", sender_checksummed(), "privkey", "2025-01-01T00:00:00+00:00"});
    state.registry.active_id = "w1";
    if (unlocked) {
      const uint8_t password[] = {'p', 'w'};
      // A password, the wallet's key and a fresh last_activity together make the state unlocked.
      state.password = std::make_unique<LockedBytes>(password);
      state.keys["w1"] = UnlockedKey::from_secret(vz::hex::decode(kSecret).value()).value();
      state.last_activity = clock;
    }
  }
};

TEST(ChainCopies, WhatEachCommandTakesOfTheState) {
  const NetworkSettings settings{"http://127.0.0.1:1/amoy", "http://127.0.0.1:1/polygon", kToken};
  {
    StateOnClock locked(false);
    locked.state.registry.active_id.reset();
    // With no active id, both copies answer NO_ACTIVE_WALLET.
    EXPECT_EQ(copy_signing_key(locked.state, settings).error(), "NO_ACTIVE_WALLET");
    EXPECT_EQ(copy_active_account(locked.state, settings).error(), "NO_ACTIVE_WALLET");
    locked.state.registry.active_id = "other";
    EXPECT_EQ(copy_active_account(locked.state, settings).error(), "NO_ACTIVE_WALLET");
    // With an unknown id, only the account copy says NO_ACTIVE_WALLET. The signing copy says
    // LOCKED, so it checks the lock before it looks up the wallet.
    EXPECT_EQ(copy_signing_key(locked.state, settings).error(), "LOCKED");
    locked.state.registry.active_id = "w1";
    EXPECT_EQ(copy_signing_key(locked.state, settings).error(), "LOCKED");
    const auto account = copy_active_account(locked.state, settings);
    ASSERT_TRUE(account.has_value());
    EXPECT_EQ(account->address, sender_checksummed());
    EXPECT_EQ(account->network.rpc, settings.rpc_amoy);
    // A read-only copy from a locked state leaves last_activity unset.
    EXPECT_FALSE(locked.state.last_activity.has_value());
  }
  {
    StateOnClock open(true);
    open.state.registry.active_network = "polygon";
    // Four idle minutes stay within the limit, and the signing copy moves last_activity to now.
    open.clock += std::chrono::minutes(4);
    const auto key = copy_signing_key(open.state, settings);
    ASSERT_TRUE(key.has_value()) << key.error();
    EXPECT_EQ(key->from, vz::text::ascii_lower(sender_checksummed()));
    EXPECT_EQ(vz::hex::encode(key->secret.span()), kSecret);
    // active_network "polygon" selects the polygon network for the copy.
    EXPECT_EQ(key->network.key, "polygon");
    EXPECT_EQ(open.state.last_activity, open.clock);
    // Five idle minutes lock the vault: the send answers "LOCKED", the preview still answers.
    open.clock += std::chrono::minutes(5);
    EXPECT_EQ(copy_signing_key(open.state, settings).error(), "LOCKED");
    EXPECT_FALSE(open.state.unlocked());
    EXPECT_TRUE(open.state.keys.empty());
  }
  {
    StateOnClock open(true);
    // Five minutes after unlock, the account copy still answers, but the state locks on the way
    // and clears last_activity.
    open.clock += std::chrono::minutes(5);
    EXPECT_TRUE(copy_active_account(open.state, settings).has_value());
    EXPECT_FALSE(open.state.unlocked());
    EXPECT_FALSE(open.state.last_activity.has_value());
  }
}

}  // namespace

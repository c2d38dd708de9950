// The chain rows through the program's command table: they copy what they need on the wallet
// strand and wait on the node or explorer off it, so other wallet commands go on meanwhile.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>

#include "../main/fixture.hpp"
#include "common/hex.hpp"
#include "fake_chain.hpp"
#include "main/commands.hpp"
#include "main/endpoints.hpp"
#include "wallet/crypto/keys.hpp"
#include "wallet/vault/state.hpp"

using namespace vz;
using namespace vz::app;
using namespace vz::app::testing;
using namespace vz::wallet::testing;

namespace {

// Test secret used both by SetUp, to derive w1's address, and by unlock, to build w1's key, so the
// registered address always matches the unlocked key.
const std::string kSecret = "4646464646464646464646464646464646464646464646464646464646464646";

class ChainRows : public ::testing::Test {
 protected:
  // Registers a single active wallet, w1, and an explorer key, but leaves the vault locked; tests
  // that need signing must call unlock() first.
  void SetUp() override {
    auto& state = wallet_state();
    const auto secret = hex::decode(kSecret).value();
    state.registry.wallets = {{"w1", "One", wallet::address_of_secret(secret).value(), "privkey", ""}};
    state.registry.active_id = "w1";
    state.registry.explorer_api_key = SecretBytes(std::string_view("the-key"));
  }
  // Fills in the password, w1's unlocked key and last_activity directly on the shared WalletState,
  // bypassing any unlock command.
  void unlock() {
    auto& state = wallet_state();
    const uint8_t password[] = {'p'};
    state.password = std::make_unique<wallet::LockedBytes>(password);
    state.keys["w1"] = wallet::UnlockedKey::from_secret(hex::decode(kSecret).value()).value();
    state.last_activity = state.now();
  }
  wallet::WalletState& wallet_state() { return *state.get<wallet::WalletState>()->value; }
  // Points both networks' RPC URLs at the fake node and the explorer at the fake explorer, so no
  // command reaches a real service.
  Endpoints endpoints() const {
    Endpoints e = built_in_endpoints();
    e.rpc_amoy = node.origin();
    e.rpc_polygon = node.origin();
    e.wexa_token = "0x1111111111111111111111111111111111111111";
    e.explorer = explorer.origin();
    return e;
  }

  // Declaration order matters: node and explorer must be built before table, because table's
  // initializer calls endpoints(), which reads their origins.
  FakeNode node;
  FakeExplorer explorer;
  Runtime runtime{2};
  AppState state = make_state(runtime);
  FakeShell app;
  CommandTable table = build_command_table(endpoints(), app::testing::data_protection());
  Dispatcher dispatcher{table, runtime, runtime, state};
};

// Holds the balance read inside the fake node while a status call runs; if balances held the
// wallet strand, status would have to wait on the blocked read.
TEST_F(ChainRows, AWaitingBalanceReadHoldsNoWalletCommandBack) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::promise<void> arrived;
  node.on("eth_getBalance", [&](const wallet::RpcValue&) {
    arrived.set_value();
    // The wait is bounded, so a broken test still ends instead of hanging forever.
    released.wait_for(std::chrono::seconds(30));
    return HttpReply{200, R"({"result":"0xde0b6b3a7640000"})"};
  });
  node.on("eth_call", [](const wallet::RpcValue&) { return HttpReply{200, R"({"result":"0x0"})"}; });
  // start returns before the command finishes; balances.wait() collects its answer later.
  auto balances = start(dispatcher, app, "cmd_wallet_balances", Json::object());
  ASSERT_EQ(arrived.get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready);
  // The balance request is waiting on the node; the wallet strand answers at once.
  const Answer status = call(dispatcher, app, "cmd_wallet_status", Json::object());
  EXPECT_TRUE(status.ok) << status.text();
  release.set_value();
  const auto answer = balances.wait();
  ASSERT_TRUE(answer.has_value());
  EXPECT_TRUE(answer->ok);
  EXPECT_EQ(answer->text(),
            R"({"network":"Polygon Amoy","native_symbol":"POL","native":"1.000000000000000000","wexa":"0.000000000000000000"})");
}

// Runs in order: refusals while locked, activity while locked, sends after unlock, then refusals
// with no active wallet.
TEST_F(ChainRows, AnswersAndRefusals) {
  const Json transfer = {{"to", "0x2222222222222222222222222222222222222222"}, {"amount", "1"}, {"asset", "native"}};
  Answer send = call(dispatcher, app, "cmd_wallet_send", transfer);
  EXPECT_FALSE(send.ok);
  EXPECT_EQ(send.text(), R"("LOCKED")");
  // A locked send is refused before any node request, so the fake node has recorded no bodies.
  EXPECT_TRUE(node.bodies().empty());

  // With a field missing, the error text names that field.
  Answer missing = call(dispatcher, app, "cmd_wallet_estimate_fee", Json{{"to", "0x12"}, {"amount", "1"}});
  EXPECT_FALSE(missing.ok);
  EXPECT_NE(missing.text().find("asset"), std::string::npos) << missing.text();

  Answer preview = call(dispatcher, app, "cmd_wallet_estimate_fee", Json{{"to", "0x12"}, {"amount", "1"}, {"asset", "native"}});
  EXPECT_EQ(preview.text(), R"("BAD_RECIPIENT")");

  // Activity reads through the explorer even while locked; the value "1" is formatted as
  // 0.000000000000000001 POL, and timeStamp becomes a number.
  explorer.reply("txlist", {200, R"({"result":[{"hash":"0x1","from":"0x3","value":"1","timeStamp":"5"}]})"});
  Answer activity = call(dispatcher, app, "cmd_wallet_activity", Json::object());
  EXPECT_TRUE(activity.ok);
  EXPECT_EQ(activity.text(),
            R"([{"hash":"0x1","direction":"in","counterparty":"0x3","asset":"POL","amount":"0.000000000000000001","timestamp":5,"success":true}])");

  unlock();
  node.result("eth_getTransactionCount", R"("0x0")");
  node.result("eth_getBlockByNumber", "null");
  node.result("eth_estimateGas", R"("0x5208")");
  // This balance is the one the first test shows as 1.000000000000000000, so sending all of it
  // leaves nothing for gas, while 0.5 leaves room.
  node.result("eth_getBalance", R"("0xde0b6b3a7640000")");
  node.result("eth_sendRawTransaction", R"("0xhash")");
  send = call(dispatcher, app, "cmd_wallet_send", transfer);
  EXPECT_FALSE(send.ok);
  EXPECT_EQ(send.text(), R"("INSUFFICIENT_GAS")");
  Json small = transfer;
  small["amount"] = "0.5";
  send = call(dispatcher, app, "cmd_wallet_send", small);
  EXPECT_TRUE(send.ok) << send.text();
  EXPECT_EQ(send.text(), R"("0xhash")");

  // With no active wallet, both read commands refuse with NO_ACTIVE_WALLET.
  wallet_state().registry.active_id.reset();
  for (const char* name : {"cmd_wallet_balances", "cmd_wallet_activity"}) {
    const Answer answer = call(dispatcher, app, name, Json::object());
    EXPECT_EQ(answer.text(), R"("NO_ACTIVE_WALLET")") << name;
  }
}

}  // namespace

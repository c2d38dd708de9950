// Account activity from a loopback block explorer: the query, the row rules, merging, order and
// the cap; every explorer failure gives no rows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_chain.hpp"
#include "wallet/chain/activity.hpp"

using namespace vz::wallet;
using namespace vz::wallet::testing;

namespace {

// The checksummed form of the wallet address. RowRules writes the same address in lower and upper
// case to show that rows match it whatever the case.
const std::string kWallet = "0x5aAeb6053F3E94C9b9A09f33669435E7Ef1BeAed";
const std::string kOther = "0x2222222222222222222222222222222222222222";

// The default key holds '&', '=' and a space so the query test can see each one escaped: "k&y=1 2"
// goes out as "k%26y%3D1+2".
ActivityCopy account(const std::string& key = "k&y=1 2") {
  return ActivityCopy{kWallet, vz::SecretBytes(std::string_view(key)),
                      Network{"amoy", "Polygon Amoy", 80002, "", "", "POL", std::nullopt, true}};
}

// Serialises rows through the library's own JSON form, so one string comparison checks every field
// and the row order at once.
std::string rows_json(const std::vector<ActivityItem>& items) { return vz::to_compact(vz::Json(items)); }

// Wraps a result list in the envelope of an accepted explorer reply: status "1", message "OK".
std::string ok(const std::string& rows) { return R"({"status":"1","message":"OK","result":)" + rows + "}"; }

// Both lists are asked, txlist first and tokentx second, with one shared tail: the address as
// stored, newest first, page 1 of 25 rows, and the key form-encoded.
TEST(Activity, AsksBothListsWithTheQueryInOrder) {
  FakeExplorer explorer;
  fetch_activity(explorer.origin(), account());
  const std::string query_tail = "&address=" + kWallet + "&sort=desc&page=1&offset=25&apikey=k%26y%3D1+2";
  // targets() keeps the request targets in arrival order, so this also checks that the native list
  // is asked before the token list.
  EXPECT_EQ(explorer.targets(), (std::vector<std::string>{
                                    "/v2/api?chainid=80002&module=account&action=txlist" + query_tail,
                                    "/v2/api?chainid=80002&module=account&action=tokentx" + query_tail,
                                }));
}

// As the expected list shows, a row is "out" when its from matches the wallet in any case, and its
// counterparty is then to, otherwise from. success is false for isError "1" or "", and true when
// isError is absent or not a string. value and timeStamp accept surrounding spaces and a plus
// sign; an unreadable value gives "0" and an unreadable time gives 0.
TEST(Activity, RowRules) {
  FakeExplorer explorer;
  const std::string lower_wallet = "0x5aaeb6053f3e94c9b9a09f33669435e7ef1beaed";
  // Row 0xb, an incoming value "0", and the bare string do not appear in the result. Row 0xd,
  // valued "00" and with no to, does appear.
  explorer.reply("txlist", {200, ok(R"([
    {"hash":"0xa","from":")" + kOther + R"(","to":")" + lower_wallet + R"(","value":"1500000000000000000","timeStamp":"100","isError":"0"},
    {"hash":"0xb","from":")" + kOther + R"(","to":")" + lower_wallet + R"(","value":"0","timeStamp":"99"},
    {"hash":"0xc","from":"0X5AAEB6053F3E94C9B9A09F33669435E7EF1BEAED","to":")" + kOther + R"(","value":"0","timeStamp":"98","isError":"1"},
    {"hash":"0xd","from":")" + kOther + R"(","value":"00","timeStamp":"-5"},
    {"from":")" + kOther + R"(","value":"12abc","timeStamp":"12x","isError":7},
    "not a row: every member missing, so a zero value from someone else",
    {"hash":"0xe","from":")" + lower_wallet + R"(","to":")" + lower_wallet + R"(","value":" 7 ","timeStamp":"+97","isError":""}
  ])")});
  // Token rows without tokenSymbol show TOKEN, while an empty symbol stays empty. Missing decimals
  // mean 18. 0xt5's tokenDecimal does not fit in 32 bits, and its 5 base units are shown at 18
  // decimals. 0xt4's 0 decimals gives "5.0".
  explorer.reply("tokentx", {200, ok(R"([
    {"hash":"0xt1","from":")" + lower_wallet + R"(","to":")" + kOther + R"(","value":"2500000","tokenDecimal":"6","tokenSymbol":"WEXA","timeStamp":"100"},
    {"hash":"0xt2","from":")" + kOther + R"(","to":")" + lower_wallet + R"(","value":"1","timeStamp":"96"},
    {"hash":"0xt3","from":")" + kOther + R"(","value":"1234","tokenDecimal":"+2","tokenSymbol":"","timeStamp":"95"},
    {"hash":"0xt4","from":")" + kOther + R"(","value":"5","tokenDecimal":"0","timeStamp":"94"},
    {"hash":"0xt5","from":")" + kOther + R"(","value":"5","tokenDecimal":"4294967296","timeStamp":"93"}
  ])")});
  // Native values always use 18 decimals, so a zero native row shows eighteen zeros.
  const std::string zero18 = "0.000000000000000000";
  // Rows are merged newest first. At a tie the native row comes before the token row (0xa and
  // 0xt1, both at 100). The hashless row at time 0 sorts above 0xd at -5.
  EXPECT_EQ(rows_json(fetch_activity(explorer.origin(), account())),
            "[" R"({"hash":"0xa","direction":"in","counterparty":")" + kOther + R"(","asset":"POL","amount":"1.500000000000000000","timestamp":100,"success":true},)"
            R"({"hash":"0xt1","direction":"out","counterparty":")" + kOther + R"(","asset":"WEXA","amount":"2.500000","timestamp":100,"success":true},)"
            R"({"hash":"0xc","direction":"out","counterparty":")" + kOther + R"(","asset":"POL","amount":")" + zero18 + R"(","timestamp":98,"success":false},)"
            R"({"hash":"0xe","direction":"out","counterparty":")" + lower_wallet + R"(","asset":"POL","amount":"0.000000000000000007","timestamp":97,"success":false},)"
            R"({"hash":"0xt2","direction":"in","counterparty":")" + kOther + R"(","asset":"TOKEN","amount":"0.000000000000000001","timestamp":96,"success":true},)"
            R"({"hash":"0xt3","direction":"in","counterparty":")" + kOther + R"(","asset":"","amount":"12.34","timestamp":95,"success":true},)"
            R"({"hash":"0xt4","direction":"in","counterparty":")" + kOther + R"(","asset":"TOKEN","amount":"5.0","timestamp":94,"success":true},)"
            R"({"hash":"0xt5","direction":"in","counterparty":")" + kOther + R"(","asset":"TOKEN","amount":"0.000000000000000005","timestamp":93,"success":true},)"
            R"({"hash":"","direction":"in","counterparty":")" + kOther + R"(","asset":"POL","amount":"0","timestamp":0,"success":true},)"
            R"({"hash":"0xd","direction":"in","counterparty":")" + kOther + R"(","asset":"POL","amount":")" + zero18 + R"(","timestamp":-5,"success":true})" "]");
}

TEST(Activity, MergesNewestFirstAndKeepsForty) {
  FakeExplorer explorer;
  // Each list gets 25 rows, the page size in the query, so the merge has 50 to choose from.
  std::string native = "[", token = "[";
  for (int i = 0; i < 25; ++i) {
    // Native rows at even times 2..50, token rows at 1..49 odd and one tie at 50.
    native += std::string(i ? "," : "") + R"({"hash":"n)" + std::to_string(i) + R"(","from":"x","value":"1","timeStamp":")" +
              std::to_string(50 - 2 * i) + R"("})";
    token += std::string(i ? "," : "") + R"({"hash":"t)" + std::to_string(i) + R"(","from":"x","value":"1","timeStamp":")" +
             std::to_string(i == 0 ? 50 : 51 - 2 * i) + R"("})";
  }
  explorer.reply("txlist", {200, ok(native + "]")});
  explorer.reply("tokentx", {200, ok(token + "]")});
  const auto items = fetch_activity(explorer.origin(), account());
  // The 50 merged rows are cut to kActivityRows.
  ASSERT_EQ(items.size(), kActivityRows);
  EXPECT_EQ(items[0].hash, "n0");  // the tie at 50: the native row first
  EXPECT_EQ(items[1].hash, "t0");
  for (size_t i = 1; i < items.size(); ++i) EXPECT_GE(items[i - 1].timestamp, items[i].timestamp);
  EXPECT_EQ(items.back().timestamp, 12);  // two at 50, then one each from 49 down to 12
}

TEST(Activity, ExplorerFailuresGiveNoRows) {
  // One readable native row. It shows that a failed list does not take the other list's rows down
  // with it.
  const std::string good = ok(R"([{"hash":"0x1","from":"x","value":"1","timeStamp":"1"}])");
  struct Case { std::string name; HttpReply reply; };
  const std::vector<Case> cases = {
      {"refused key", {200, R"({"status":"0","message":"NOTOK","result":"Invalid API Key"})"}},
      {"not JSON", {200, "<html>rate limited</html>"}},
      {"server error", {502, "Bad Gateway"}},
      {"no result", {200, R"({"status":"1"})"}},
      {"a list", {200, "[]"}},
  };
  // Each case gets a fresh explorer so targets() counts only that case's requests.
  for (const auto& c : cases) {
    FakeExplorer explorer;
    explorer.reply("txlist", c.reply);
    explorer.reply("tokentx", c.reply);
    EXPECT_EQ(fetch_activity(explorer.origin(), account()).size(), 0u) << c.name;
    // A failed first list does not stop the second request: both targets are still asked.
    EXPECT_EQ(explorer.targets().size(), 2u) << c.name;
    // One list failing leaves the other's rows.
    explorer.reply("tokentx", {200, good});
    EXPECT_EQ(fetch_activity(explorer.origin(), account()).size(), 1u) << c.name;
  }
  // Nothing listens on port 1 of loopback here, so the connection itself fails, and that too gives
  // no rows.
  EXPECT_TRUE(fetch_activity("http://127.0.0.1:1", account()).empty());
}

TEST(Activity, ADeeplyNestedRowIsRefusedWithItsList) {
  // Far deeper than any real reply. Each row sits inside the txlist result, so the depth is
  // refused while reading, before anything walks it.
  const std::size_t levels = 200'000;
  FakeExplorer explorer;
  explorer.reply("txlist", {200, ok("[" + std::string(levels, '[') + std::string(levels, ']') + "]")});
  explorer.reply("tokentx", {200, ok(R"([{"hash":"0x1","from":"x","value":"1","timeStamp":"1"}])")});
  const auto items = fetch_activity(explorer.origin(), account());
  // The whole txlist reply is dropped, not just the deep row, and only the token row comes back.
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].hash, "0x1");
}

TEST(Activity, TheKeyNeverFollowsARedirectToAnotherHost) {
  FakeExplorer elsewhere;
  FakeExplorer explorer;
  // Each list answers with a 302 pointing at a second loopback explorer. The query carries the API
  // key.
  explorer.reply("txlist", {302, elsewhere.origin() + "/v2/api?action=txlist"});
  explorer.reply("tokentx", {302, elsewhere.origin() + "/v2/api?action=tokentx"});
  EXPECT_TRUE(fetch_activity(explorer.origin(), account()).empty());
  // The second explorer receives nothing, and the redirect gives no rows.
  EXPECT_TRUE(elsewhere.targets().empty());
}

TEST(Activity, WhatTheCommandTakesOfTheState) {
  const NetworkSettings settings{"http://127.0.0.1:1/amoy", "http://127.0.0.1:1/polygon", ""};
  WalletState state;
  state.registry.explorer_api_key = vz::SecretBytes(std::string_view("key"));
  // With no active wallet the answer is NO_ACTIVE_WALLET even though a key is set.
  EXPECT_EQ(copy_activity_account(state, settings).error(), "NO_ACTIVE_WALLET");
  state.registry.wallets.push_back({"w1", "One", kWallet, "privkey", ""});
  state.registry.active_id = "w1";
  state.registry.explorer_api_key = vz::SecretBytes(std::string_view(""));
  // An empty key and an absent key (after reset) are refused alike.
  EXPECT_EQ(copy_activity_account(state, settings).error(), "NO_API_KEY");
  state.registry.explorer_api_key.reset();
  EXPECT_EQ(copy_activity_account(state, settings).error(), "NO_API_KEY");
  state.registry.explorer_api_key = vz::SecretBytes(std::string_view("key"));
  // The copy takes the stored checksummed address, the key bytes and the amoy network, whose
  // native symbol is POL.
  const auto copy = copy_activity_account(state, settings);
  ASSERT_TRUE(copy.has_value());
  EXPECT_EQ(copy->address, kWallet);
  EXPECT_EQ(copy->api_key.view(), "key");
  EXPECT_EQ(copy->network.native_symbol, "POL");
}

}  // namespace

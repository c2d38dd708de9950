// Balances, previews and sends against a real node (anvil) with a small ERC-20 token deployed.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "anvil.hpp"
#include "common/hex.hpp"
#include "common/text.hpp"
#include "wallet/chain/balances.hpp"
#include "wallet/chain/transfer.hpp"
#include "wallet/crypto/keccak.hpp"
#include "wallet/crypto/keys.hpp"

using namespace vz::wallet;
using namespace vz::wallet::testing;

namespace {

// Ten to the power of decimals, one whole unit: units(18) is 1 POL in wei and units(6) is one
// token of 6 decimals.
U256 units(unsigned decimals) { return boost::multiprecision::pow(U256(10), decimals); }
// Reads a hex quantity field of a node answer. value() throws on a malformed text, so a bad answer
// fails the test instead of passing through.
U256 quantity(const RpcValue& v) { return parse_hex_quantity(v.get<std::string>()).value(); }

// One anvil node and one token deployment are shared by every test of the suite. Each test funds a
// wallet of its own so that balances and nonces of different tests never mix.
class AnvilChain : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Without the anvil binary, node_ stays empty and SetUp skips every test.
    if (!std::filesystem::exists(kAnvil)) return;
    node_ = std::make_unique<Anvil>();
    ASSERT_TRUE(node_->ready()) << "anvil did not start";
    // The compiled token is read as one whitespace-free word of hex.
    std::ifstream in(std::filesystem::path(VEVOZODID_SOURCE_DIR) / "tests/wallet/fixtures/TestToken.bin");
    std::string bytecode;
    in >> bytecode;
    // constructor(uint8 decimals = 6, uint256 supply = 10^12 base units)
    const std::string arguments = hex_digits(6, 64) + hex_digits(units(12), 64);
    const RpcValue deployed = node_->send_from_funder({{"data", "0x" + bytecode + arguments}});
    // Receipt status "0x1" means the deployment was mined and succeeded. token_ is then used by
    // every test through network().
    ASSERT_EQ(deployed.value("status", ""), "0x1");
    token_ = deployed["contractAddress"].get<std::string>();
  }
  static void TearDownTestSuite() { node_.reset(); }

  void SetUp() override {
    if (!node_) GTEST_SKIP() << "scripts/install-deps installs anvil";
  }

  // A wallet of its own per test: `native` wei and `tokens` token base units.
  SigningCopy funded_wallet(uint8_t n, const U256& native, const U256& tokens) {
    // Thirty-two bytes of 0x5a with the last byte set to n, so each test number gives a different
    // key and address.
    std::vector<uint8_t> secret(32, 0x5a);
    secret[31] = n;
    // from is lower-cased, the form a send puts in its requests.
    SigningCopy key{vz::SecretBytes(std::span<const uint8_t>(secret)),
                    vz::text::ascii_lower(address_of_secret(secret).value()), network()};
    // Funding comes from the node's funder account. A zero amount skips that transfer, so no
    // transaction is mined for it.
    if (native != 0) node_->send_from_funder({{"to", key.from}, {"value", hex_quantity(native)}});
    if (tokens != 0) {
      // Tokens reach the wallet through a transfer call made by the funder to the token contract.
      const auto data = transfer_call_data(read_address(key.from).value(), tokens);
      node_->send_from_funder({{"to", token_}, {"data", "0x" + vz::hex::encode(data)}});
    }
    return key;
  }
  // Derives the address from the secret again, in its checksummed form, for the read-only
  // commands.
  AccountCopy account_of(const SigningCopy& key) {
    std::vector<uint8_t> secret(key.secret.span().begin(), key.secret.span().end());
    return {address_of_secret(secret).value(), network()};
  }
  // Chain id 80002 with the local node's URL and the deployed token, so the code under test treats
  // anvil as the amoy network.
  Network network() const { return Network{"amoy", "Polygon Amoy", 80002, node_->url(), "", "POL", token_, true}; }
  U256 token_balance(const std::string& owner) const { return erc20_balance_of({node_->url()}, token_, owner).value(); }

  // What the sender paid for a mined transaction.
  U256 fee_paid(const std::string& hash) const {
    const RpcValue receipt = node_->receipt(hash);
    EXPECT_EQ(receipt.value("status", ""), "0x1");
    // The actual fee: gas used times the effective price. It can be below the maximum fee the send
    // reserved.
    return quantity(receipt["gasUsed"]) * quantity(receipt["effectiveGasPrice"]);
  }

  // The node holds the transaction under the answered hash, and that hash is keccak-256 of the
  // envelope our signer makes of the node's copy of the fields.
  void expect_found_and_hashed(const std::string& hash, const SigningCopy& key) {
    const RpcValue tx = node_->call("eth_getTransactionByHash", RpcValue::array({hash}));
    ASSERT_TRUE(tx.is_object()) << hash;
    EXPECT_EQ(tx["type"], "0x2");
    // 0x13882 is 80002 in hex.
    EXPECT_EQ(tx["chainId"], "0x13882");
    EXPECT_EQ(tx["from"], key.from);
    // Rebuilds the transaction from the node's own copy of each field. The new signature must hash
    // to the node's name for the transaction, which holds only when the signer gives the same
    // envelope for the same fields.
    Eip1559Transaction rebuilt{80002,
                               quantity(tx["nonce"]),
                               quantity(tx["maxPriorityFeePerGas"]),
                               quantity(tx["maxFeePerGas"]),
                               quantity(tx["gas"]),
                               read_address(tx["to"].get<std::string>()).value(),
                               quantity(tx["value"]),
                               vz::hex::decode(tx["input"].get<std::string>().substr(2)).value()};
    const auto raw = sign_transaction(rebuilt, key.secret.span()).value();
    EXPECT_EQ("0x" + vz::hex::encode(keccak256(raw)), hash);
  }

  // Shared across the suite; TearDownTestSuite resets node_, which stops the node.
  static inline std::unique_ptr<Anvil> node_;
  static inline std::string token_;
};

TEST_F(AnvilChain, BalancesOfAFundedAccount) {
  // 10 POL and 1000 tokens of 6 decimals, shown as 10 with 18 places and 1000 with 6.
  const auto key = funded_wallet(1, units(18) * 10, units(6) * 1000);
  const auto balances = read_balances(account_of(key));
  ASSERT_TRUE(balances.has_value()) << balances.error();
  EXPECT_EQ(vz::to_compact(vz::Json(*balances)),
            R"({"network":"Polygon Amoy","native_symbol":"POL","native":"10.000000000000000000","wexa":"1000.000000"})");
}

TEST_F(AnvilChain, PreviewsBothAssets) {
  const auto key = funded_wallet(2, units(18), units(6) * 5);
  const RpcValue block = node_->call("eth_getBlockByNumber", RpcValue::array({"latest", false}));
  const U256 priority = quantity(node_->call("eth_maxPriorityFeePerGas", RpcValue::array()));
  // The fee rule's ceiling: three times the latest base fee plus the node's suggested tip. The
  // native preview multiplies it by the 21000 gas of a plain transfer.
  const U256 max_fee = quantity(block["baseFeePerGas"]) * 3 + priority;

  const auto native = estimate_fee(account_of(key), "0x" + std::string(40, '7'), "0.25", "native");
  ASSERT_TRUE(native.has_value()) << native.error();
  EXPECT_EQ(native->gas_limit, "21000");
  EXPECT_EQ(native->fee_native, format_amount(max_fee * 21000, 18));
  EXPECT_EQ(native->native_balance, "1.000000000000000000");
  EXPECT_TRUE(native->enough_for_gas && native->enough_balance);

  const auto token = estimate_fee(account_of(key), "0x" + std::string(40, '7'), "4.5", "wexa");
  ASSERT_TRUE(token.has_value()) << token.error();
  // A token send runs the contract, so its estimate is above 21000.
  EXPECT_GT(std::stoul(token->gas_limit), 21000u);
  EXPECT_EQ(token->asset_symbol, "WEXA");
  EXPECT_EQ(token->asset_balance, "5.000000");
  EXPECT_TRUE(token->enough_for_gas && token->enough_balance);

  // The token refuses a transfer beyond the balance, so the node cannot estimate it.
  const auto beyond = estimate_fee(account_of(key), "0x" + std::string(40, '7'), "6", "wexa");
  ASSERT_FALSE(beyond.has_value());
  EXPECT_TRUE(beyond.error().starts_with("ESTIMATE_FAILED: {\"code\":3,")) << beyond.error();
}

TEST_F(AnvilChain, NativeSendIsMinedAndMovesTheBalances) {
  const auto key = funded_wallet(3, units(18) * 3, 0);
  const std::string recipient = "0x" + std::string(40, '8');
  const U256 before = node_->balance(key.from);
  const auto hash = send_transfer(key, recipient, "1.25", "native");
  ASSERT_TRUE(hash.has_value()) << hash.error();
  // 1.25 POL is 125 × 10^16 wei.
  const U256 amount = units(16) * 125;
  const U256 fee = fee_paid(*hash);
  EXPECT_EQ(node_->balance(key.from), before - amount - fee);
  EXPECT_EQ(node_->balance(recipient), amount);
  expect_found_and_hashed(*hash, key);
}

TEST_F(AnvilChain, TokenSendIsMinedAndMovesTheBalances) {
  const auto key = funded_wallet(4, units(18), units(6) * 1000);
  const std::string recipient = "0x" + std::string(40, '9');
  const U256 before = node_->balance(key.from);
  const auto hash = send_transfer(key, recipient, "250.5", "wexa");
  ASSERT_TRUE(hash.has_value()) << hash.error();
  const U256 fee = fee_paid(*hash);
  // A token send costs the sender only the fee in native coin.
  EXPECT_EQ(node_->balance(key.from), before - fee);
  // 250.5 tokens at 6 decimals are 250500000 = 2505 × 10^5 base units; 1000 − 250.5 leaves 749.5,
  // that is 7495 × 10^5.
  EXPECT_EQ(token_balance(recipient), units(5) * 2505);
  EXPECT_EQ(token_balance(key.from), units(5) * 7495);
  expect_found_and_hashed(*hash, key);
  // A second send takes the next nonce.
  const auto again = send_transfer(key, recipient, "0.5", "wexa");
  ASSERT_TRUE(again.has_value()) << again.error();
  // Also asserts that the second send's receipt succeeded.
  fee_paid(*again);
  EXPECT_EQ(node_->call("eth_getTransactionByHash", RpcValue::array({*again}))["nonce"], "0x1");
}

TEST_F(AnvilChain, InsufficientGasAtTheBoundary) {
  const auto key = funded_wallet(5, 0, 0);
  const std::string recipient = "0x" + std::string(40, 'a');
  // 1000 wei is what "0.000000000000001" means at 18 decimals.
  const U256 value = 1000;
  // No block is mined between here and the send, so the fee rule reads the same latest block.
  const auto fees = fee_parameters({node_->url()}).value();
  // A send needs the full maximum fee for 21000 gas plus the value sent. One wei less is refused
  // before anything is signed.
  const U256 needed = U256(21000) * fees.max_fee_per_gas + value;
  node_->call("anvil_setBalance", RpcValue::array({key.from, hex_quantity(needed - 1)}));
  EXPECT_EQ(send_transfer(key, recipient, "0.000000000000001", "native").error(), "INSUFFICIENT_GAS");
  node_->call("anvil_setBalance", RpcValue::array({key.from, hex_quantity(needed)}));
  const auto hash = send_transfer(key, recipient, "0.000000000000001", "native");
  ASSERT_TRUE(hash.has_value()) << hash.error();
  const U256 fee = fee_paid(*hash);
  EXPECT_EQ(node_->balance(recipient), value);
  // The balance left is needed minus the value minus the actual fee. The actual fee is below the
  // reserved maximum, so some wei remain.
  EXPECT_EQ(node_->balance(key.from), needed - value - fee);
}

}  // namespace

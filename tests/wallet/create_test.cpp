// New and imported wallets, the address book and key reveal on a vault in a throw-away home.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "error_of.hpp"
#include "vault_fixture.hpp"
#include "wallet/crypto/bip39.hpp"
#include "wallet/crypto/hd.hpp"
#include "wallet/vault/commands.hpp"
#include "wallet/vault/lock.hpp"

namespace vz::wallet {
namespace {

using namespace std::chrono_literals;
using testing::error_of;
using testing::VaultTest;

// Wraps text as the SecretBytes that the phrase, key and password arguments take.
SecretBytes pw(std::string_view text) { return SecretBytes(text); }
// Wraps text as a present optional password; the tests pass std::nullopt where no password is
// given.
std::optional<SecretBytes> given(std::string_view text) { return SecretBytes(text); }

// The tests expect importing this phrase to store kAboutKey as the secret and kAboutAddress as the
// address, and they expect kAboutKey imported as a raw key to collide with it as WALLET_EXISTS.
const char* const kAbout = "abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon about";
const char* const kAboutKey = "1ab42cc412b618bdea3a599e3c9bae199ebf030895b039e9db1e30dafb12b727";
const char* const kAboutAddress = "0x9858EfFD232B4033E47d90003D41EC34EcaEda94";
// A second phrase that passes the import check, used where a new wallet must not duplicate kAbout.
const char* const kLegal = "legal winner thank year wave sausage worth useful legal winner thank yellow";

// Counts every entry under base/wallets, which is one keystore per stored wallet in these tests,
// and returns 0 before the directory exists. A refused request can then be shown to have written
// nothing.
size_t keystore_count(const std::filesystem::path& base) {
  const auto dir = base / "wallets";
  if (!std::filesystem::exists(dir)) return 0;
  return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(dir), {}));
}

// Left-pads tail with '0' to 64 hex digits: key_of("01") is 62 zeros then "01", and key_of("0") is
// 64 zeros, the zero key.
std::string key_of(std::string_view tail) { return std::string(64 - tail.size(), '0') + std::string(tail); }

// Adds nothing to VaultTest; it only names this group of tests.
class KeysTest : public VaultTest {};

// With no wallet yet, the password is checked before the phrase or key. "not a phrase" without a
// password gives PASSWORD_REQUIRED, and the invalid key "zz" with the 7-byte "1234567" gives
// PASSWORD_TOO_SHORT. The minimum is therefore counted in bytes, and the 8-byte password below
// passes it.
TEST_F(KeysTest, TheFirstWalletFixesTheVaultPassword) {
  WalletState state = load();
  EXPECT_EQ(import_mnemonic(state, "", pw("not a phrase"), std::nullopt).error(), "PASSWORD_REQUIRED");
  EXPECT_EQ(import_private_key(state, "", pw("zz"), given("1234567")).error(), "PASSWORD_TOO_SHORT");
  EXPECT_EQ(create_wallet(state, "", given("ééé")).error(), "PASSWORD_TOO_SHORT");  // 6 bytes
  // None of the three refusals created a keystore.
  EXPECT_EQ(keystore_count(base()), 0u);

  // Four two-byte characters make 8 bytes; the password is kept as given, spaces included.
  const auto first = import_mnemonic(state, "  Main\n", pw(kAbout), given("éé é "));
  // The wallet name is trimmed of surrounding whitespace, so "  Main\n" becomes "Main".
  ASSERT_TRUE(first.has_value()) << first.error();
  EXPECT_EQ(state.password->view(), "éé é ");
  EXPECT_EQ(state.registry.active_id, *first);
  EXPECT_EQ(state.registry.wallets[0].name, "Main");
  EXPECT_EQ(state.registry.wallets[0].address, kAboutAddress);
  EXPECT_EQ(state.registry.wallets[0].kind, "mnemonic");
  // The stored secret is the key derived from the phrase, encoded as lower-case hex without a
  // prefix.
  EXPECT_EQ(hex::encode(state.keys.at(*first)->secret()), kAboutKey);
  ASSERT_TRUE(state.last_activity.has_value());  // a new vault locks by idle time too
  // last_activity takes the fixture clock's value at the moment the vault is created.
  EXPECT_EQ(*state.last_activity, clock);

  // Later wallets take the vault's password, whatever is given; the active wallet stays.
  clock += 1min;
  // The given "x", below the 8-byte minimum, is not refused: once the vault has a password, any
  // given one is ignored. The name "   " trims to empty, so a default name applies.
  const auto second = import_private_key(state, "   ", pw(key_of("01")), given("x"));
  ASSERT_TRUE(second.has_value()) << second.error();
  // Creation also accepts no password at all once the vault has one.
  const auto third = create_wallet(state, "\t", std::nullopt);
  ASSERT_TRUE(third.has_value()) << third.error();
  // A default name is "Wallet N", with N one more than the number of wallets already stored: one
  // existed for the second wallet and two for the third.
  EXPECT_EQ(state.registry.wallets[1].name, "Wallet 2");
  EXPECT_EQ(state.registry.wallets[2].name, "Wallet 3");
  EXPECT_EQ(state.registry.wallets[1].kind, "privkey");
  EXPECT_EQ(state.registry.active_id, *first);
  // Adding wallets leaves last_activity where the first creation put it, one minute before the
  // current clock.
  EXPECT_EQ(*state.last_activity, clock - 1min);
  for (const WalletMeta& wallet : state.registry.wallets) {
    // Each keystore, including those given "x" or no password, decrypts under the first password.
    // Each file is read with a 4 GiB (1 << 32) size cap.
    const auto opened = open_keystore(files::read_regular_file(keystore_path(folder(), wallet.id).value(), size_t{1} << 32).value(),
                                      testing::bytes_of_text("éé é "));
    EXPECT_TRUE(opened.has_value()) << wallet.name;
  }

  // After removal the default name counts the wallets left.
  ASSERT_TRUE(remove_wallet(state, *second).has_value());
  // Two wallets remain, so the new one is again named "Wallet 3", the same name the third wallet
  // already has.
  ASSERT_TRUE(import_mnemonic(state, "", pw(kLegal), std::nullopt).has_value());
  EXPECT_EQ(state.registry.wallets.back().name, "Wallet 3");

  // Locked with wallets: every request is LOCKED, even a malformed one.
  lock_vault(state);
  // Once the vault is locked, LOCKED comes before any password or input check, so the phrase "x"
  // and the invalid key "x" are never examined.
  EXPECT_EQ(create_wallet(state, "", given("password-long")).error(), "LOCKED");
  EXPECT_EQ(import_mnemonic(state, "", pw("x"), std::nullopt).error(), "LOCKED");
  EXPECT_EQ(import_private_key(state, "", pw("x"), given("password-long")).error(), "LOCKED");
}

// The result carries a 24-word phrase (23 spaces), a 36-character id and the address derived from
// that phrase. It serialises to JSON with "id" as the first field.
TEST_F(KeysTest, ACreatedWalletUnlocksAfterARestart) {
  WalletState state = load();
  const auto created = create_wallet(state, "Fresh", given("password1"));
  ASSERT_TRUE(created.has_value()) << created.error();
  EXPECT_EQ(std::ranges::count(created->mnemonic, ' '), 23);
  EXPECT_EQ(created->id.size(), 36u);
  EXPECT_EQ(created->address, address_of_secret(derive_mnemonic_key(created->mnemonic).value().span()).value());
  EXPECT_EQ(to_compact(Json(*created)).substr(0, 7), R"({"id":")");
  const std::string registry_before = registry_text();
  // Importing the created phrase again is a duplicate: the registry file's text and the single
  // keystore stay as they were.
  EXPECT_EQ(import_mnemonic(state, "", pw(created->mnemonic), std::nullopt).error(), "WALLET_EXISTS");
  EXPECT_EQ(registry_text(), registry_before);
  EXPECT_EQ(keystore_count(base()), 1u);

  // A fresh load from the same folder starts locked and needs the vault password to bring back the
  // keys.
  WalletState restarted = load();
  EXPECT_FALSE(restarted.unlocked());
  ASSERT_TRUE(unlock_vault(restarted, testing::bytes_of_text("password1")).has_value());
  EXPECT_EQ(restarted.keys.at(created->id)->address(), created->address);
  // The reloaded registry equals the in-memory one, field for field.
  EXPECT_EQ(restarted.registry.wallets, state.registry.wallets);
}

// A raw-key import fixes the vault password first, so the phrase imports below pass none.
TEST_F(KeysTest, PhraseImportChecksInThePartOrder) {
  WalletState state = load();
  ASSERT_TRUE(import_private_key(state, "", pw(key_of("02")), given("password1")).has_value());
  struct Case {
    std::string phrase;
    const char* error;  // nullptr: imported
  };
  const std::string about = kAbout;
  // The cases run in order against one state. A phrase of the wrong length, with an unknown word
  // or in capitals fails the import's own check as INVALID_MNEMONIC. Doubled spaces and a tab pass
  // that check but fail the strict derivation, whose error text is returned unchanged. Surrounding
  // whitespace, CR and LF included, is trimmed, so the padded phrase imports, and the bare phrase
  // after it is then a duplicate.
  const Case cases[] = {
      {"abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon", "INVALID_MNEMONIC"},
      {about + " abandon", "INVALID_MNEMONIC"},
      {"abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon zzz", "INVALID_MNEMONIC"},
      {"ABANDON ABANDON ABANDON ABANDON ABANDON ABANDON ABANDON ABANDON ABANDON ABANDON ABANDON ABOUT", "INVALID_MNEMONIC"},
      // Passes the word check; the derivation refuses the spacing with its own text.
      {"abandon  abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon about", "invalid word count"},
      {"abandon\tabandon abandon abandon abandon abandon abandon abandon abandon abandon abandon about", "invalid word count"},
      {" \n " + about + "\r\n ", nullptr},
      {about, "WALLET_EXISTS"},
  };
  for (const Case& c : cases) {
    const auto imported = import_mnemonic(state, "", pw(c.phrase), std::nullopt);
    if (c.error) EXPECT_EQ(error_of(imported), c.error) << c.phrase;
    else EXPECT_TRUE(imported.has_value()) << c.phrase << ": " << imported.error();
  }
  // Only the raw key and the padded phrase were stored, each with one keystore.
  EXPECT_EQ(state.registry.wallets.size(), 2u);
  EXPECT_EQ(keystore_count(base()), 2u);
}

// One state takes the cases in order, each with "password1", which the first accepted import fixes
// as the vault password.
TEST_F(KeysTest, PrivateKeyImportChecksInThePartOrder) {
  WalletState state = load();
  // The group order, which a secret key must stay below.
  const std::string order = "fffffffffffffffffffffffffffffffebaaedce6af48a03bbfd25e8cd0364141";
  struct Case {
    std::string text;
    const char* error;
  };
  // Whitespace and even a doubled lower-case "0x" prefix are stripped, but "0X" is refused. A key
  // of 63 or 66 digits, one with a non-hex digit, zero and the order itself are all
  // INVALID_PRIVATE_KEY. The order with its last digit set to 0 ends in 40, one less than 41, and
  // is accepted.
  const Case cases[] = {
      {"  0x0x" + key_of("0a") + "\n", nullptr},
      {"0X" + key_of("0b"), "INVALID_PRIVATE_KEY"},
      {key_of("0c").substr(1), "INVALID_PRIVATE_KEY"},
      {key_of("0c") + "00", "INVALID_PRIVATE_KEY"},
      {key_of("0g"), "INVALID_PRIVATE_KEY"},
      {key_of("0"), "INVALID_PRIVATE_KEY"},
      {order, "INVALID_PRIVATE_KEY"},
      {"0x" + order.substr(0, 63) + "0", nullptr},  // just below the order
      {"0x" + std::string(key_of("0A")), "WALLET_EXISTS"},
      {kAboutKey, nullptr},
  };
  std::optional<SecretBytes> password = given("password1");
  for (const Case& c : cases) {
    const auto imported = import_private_key(state, "", pw(c.text), password);
    if (c.error) EXPECT_EQ(error_of(imported), c.error) << c.text;
    else EXPECT_TRUE(imported.has_value()) << c.text << ": " << imported.error();
  }
  // Three keys are stored: the 0a key, the one below the order and kAboutKey. "0x" + key_of("0A")
  // matched the 0a key despite its upper-case digit, so keys are compared regardless of hex case.
  EXPECT_EQ(state.registry.wallets.size(), 3u);
  // The phrase of a stored raw key is a duplicate too.
  EXPECT_EQ(import_mnemonic(state, "", pw(kAbout), std::nullopt).error(), "WALLET_EXISTS");
}

TEST_F(KeysTest, AFailedSaveKeepsTheWalletForTheNextSave) {
  WalletState state = load();
  ASSERT_TRUE(import_private_key(state, "", pw(key_of("03")), given("password1")).has_value());
  // A folder where the temporary file goes makes the save fail.
  std::filesystem::create_directory(base() / "wallets.json.tmp");
  // With a directory sitting at the temporary file's path, the registry save fails and the import
  // returns an error.
  const auto failed = import_private_key(state, "", pw(key_of("04")), std::nullopt);
  ASSERT_FALSE(failed.has_value());
  // The new entry stays in the in-memory registry, although keys still holds only the first
  // wallet's key.
  EXPECT_EQ(state.registry.wallets.size(), 2u);
  EXPECT_EQ(state.keys.size(), 1u);
  std::filesystem::remove(base() / "wallets.json.tmp");
  // Once the directory is gone the next import saves, and a fresh load finds all three entries,
  // including the one from the failed save.
  ASSERT_TRUE(import_private_key(state, "", pw(key_of("05")), std::nullopt).has_value());
  EXPECT_EQ(load().registry.wallets.size(), 3u);
}

// The fraction is printed with 3, 6 or 9 digits, the fewest that hold it exactly. 120 ms gives
// ".120" rather than ".12", 1 µs gives six digits, and 123456700 ns keeps all nine with the
// trailing zeros. A whole second has no fraction, and every case ends in "+00:00".
TEST(CreatedAt, Rfc3339WithTheFewestExactFractionDigits) {
  using std::chrono::system_clock;
  const auto base = system_clock::time_point(std::chrono::seconds(1735787045));  // 2025-01-02T03:04:05Z
  struct Case {
    std::chrono::nanoseconds offset;
    const char* text;
  };
  const Case cases[] = {
      {0ns, "2025-01-02T03:04:05+00:00"},
      {120ms, "2025-01-02T03:04:05.120+00:00"},
      {1us, "2025-01-02T03:04:05.000001+00:00"},
      {123456700ns, "2025-01-02T03:04:05.123456700+00:00"},
  };
  // Each offset is cast to system_clock's own duration before it is added.
  for (const Case& c : cases)
    EXPECT_EQ(rfc3339_utc(base + std::chrono::duration_cast<system_clock::duration>(c.offset)), c.text);
}

TEST_F(KeysTest, AddressBookRules) {
  WalletState state = load();  // locked and empty: the book works anyway
  // The all-lower-case address, which is accepted without a checksum check.
  const std::string lower = "0x52908400098527886e0f7030069857d2e4169ee7";
  struct Case {
    std::string address;
    const char* error;
  };
  // The cases run in order against a book that already holds the dbF0 contact. Whitespace is
  // trimmed; "0X", 41 or 43 characters, and a non-hex or non-ASCII digit are BAD_ADDRESS. An
  // address written in a single case skips the checksum, yet the upper-case form of the stored
  // lower-case one is CONTACT_EXISTS, so duplicates are compared without regard to case. A
  // mixed-case address must carry the right checksum.
  const Case cases[] = {
      {" \n" + lower + "\t", nullptr},
      {"0X52908400098527886E0F7030069857D2E4169EE7", "BAD_ADDRESS"},
      {lower.substr(0, 41), "BAD_ADDRESS"},
      {lower + "0", "BAD_ADDRESS"},
      {"0x52908400098527886e0f7030069857d2e4169eg7", "BAD_ADDRESS"},
      {"0x52908400098527886e0f7030069857d2e4169é7", "BAD_ADDRESS"},
      {"0x52908400098527886E0F7030069857D2E4169EE7", "CONTACT_EXISTS"},  // all upper: no checksum asked
      {"0x8617E340B3D01FA5F11F306F4090FD50E238070D", nullptr},
      {"0xde709f2102306220921060314715629080e2fb77", nullptr},
      {"0x27b1fdb04752bbc536007a920d24acb045561c26", nullptr},
      {"0x5aAeb6053F3E94C9b9A09f33669435E7Ef1BeAed", nullptr},  // a valid checksum
      {"0xfB6916095ca1df60bB79Ce92cE3Ea74c37c5d359", nullptr},
      {"0xdbF03B407c01E7cD3CBea99509d93f8DDDC8C6FB", "CONTACT_EXISTS"},
      {"0xd1220A0cf47c7B9Be7A2E6BA89F429762e7b9aDb", "BAD_ADDRESS"},  // one letter of the checksum flipped
  };
  // Given an empty name, the contact is named by its address.
  ASSERT_TRUE(add_contact(state, "", "0xdbF03B407c01E7cD3CBea99509d93f8DDDC8C6FB").has_value());
  for (const Case& c : cases) {
    // Every case uses the same name, so names may repeat.
    const auto added = add_contact(state, "Same name", c.address);
    if (c.error) EXPECT_EQ(error_of(added), c.error) << c.address;
    else EXPECT_TRUE(added.has_value()) << c.address << ": " << added.error();
  }
  const auto& book = state.registry.address_book;
  // The dbF0 contact plus the six accepted cases.
  ASSERT_EQ(book.size(), 7u);
  EXPECT_EQ(book[0].name, "0xdbF03B407c01E7cD3CBea99509d93f8DDDC8C6FB");
  // The address is stored trimmed, in the case it was given.
  EXPECT_EQ(book[1].address, lower);
  EXPECT_EQ(book[1].name, "Same name");
  // Each contact gets its own 36-character id.
  EXPECT_EQ(book[1].id.size(), 36u);
  EXPECT_NE(book[1].id, book[2].id);

  const std::string kept_id = book[1].id;
  // The registry file is deleted first, to show that a removal matching nothing still saves.
  std::filesystem::remove(registry_file());
  // The id is not trimmed, so the trailing space matches no contact; the call still succeeds and
  // rewrites the file.
  ASSERT_TRUE(remove_contact(state, kept_id + " ").has_value());
  EXPECT_EQ(book.size(), 7u);
  EXPECT_TRUE(std::filesystem::exists(registry_file()));  // saved even though nothing matched
  ASSERT_TRUE(remove_contact(state, kept_id).has_value());
  // Removing book[1] shifts the later contacts down by one.
  EXPECT_EQ(book.size(), 6u);
  EXPECT_EQ(book[1].address, "0x8617E340B3D01FA5F11F306F4090FD50E238070D");
  EXPECT_EQ(load().registry.address_book, book);
  // Nothing in this test unlocked the vault or started the idle clock.
  EXPECT_FALSE(state.unlocked());
  EXPECT_FALSE(state.last_activity.has_value());
}

TEST_F(KeysTest, RevealAnswersTheKeyOnlyForTheVaultPassword) {
  WalletState state = load();
  const std::string id = import_private_key(state, "", pw(key_of("00ff")), given("password1")).value();
  // With a five-minute limit, the four minutes since the import, when last_activity was set, leave
  // the vault unlocked.
  state.registry.auto_lock_minutes = 5;
  clock += 4min;
  const auto activity = *state.last_activity;
  // The password must match exactly, so a trailing space makes it wrong. It is compared before the
  // wallet is looked up, so an unknown id with a wrong password is WRONG_PASSWORD.
  EXPECT_EQ(reveal_private_key(state, id, pw("password1 ")).error(), "WRONG_PASSWORD");
  EXPECT_EQ(reveal_private_key(state, "nobody", pw("wrong")).error(), "WRONG_PASSWORD");
  EXPECT_EQ(reveal_private_key(state, "nobody", pw("password1")).error(), "NO_SUCH_WALLET");
  // A 35-character prefix of the id finds no wallet.
  EXPECT_EQ(reveal_private_key(state, id.substr(0, 35), pw("password1")).error(), "NO_SUCH_WALLET");
  EXPECT_EQ(*state.last_activity, activity);  // errors do not count as activity

  const auto key = reveal_private_key(state, id, pw("password1"));
  ASSERT_TRUE(key.has_value()) << key.error();
  // The key comes back as the 64 lower-case hex digits it was imported as, without a prefix.
  EXPECT_EQ(key->view(), key_of("00ff"));
  // Only a successful reveal refreshes last_activity, here to four minutes after the import.
  EXPECT_EQ(*state.last_activity, clock);

  // Five idle minutes later the reveal locks, even with the right password.
  clock += 5min;
  // Idle time equal to the limit (5 of 5 minutes) locks the vault before the password is checked,
  // and later calls answer LOCKED whatever their input.
  EXPECT_EQ(reveal_private_key(state, id, pw("password1")).error(), "LOCKED");
  EXPECT_FALSE(state.unlocked());
  EXPECT_EQ(reveal_private_key(state, "nobody", pw("wrong")).error(), "LOCKED");
}

}  // namespace
}  // namespace vz::wallet

// Backup files: the format against an independent writer and reader, every failure code, and
// export and import on a vault.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <blake3.h>
#include <zstd.h>

#include <filesystem>

#include "../common/fake_shell.hpp"
#include "common/files.hpp"
#include "common/text.hpp"
#include "error_of.hpp"
#include "oracle.hpp"
#include "vault_fixture.hpp"
#include "wallet/backup/backup.hpp"
#include "wallet/vault/backup_transfer.hpp"
#include "wallet/vault/create.hpp"
#include "wallet/vault/lock.hpp"
#include "../common/write_file.hpp"

namespace vz::wallet {
namespace {

using testing::bytes_of_text;
using testing::error_of;

// Tests the password-sealed wallet backup format and the vault commands that export and import it.
// Byte-level tests build files with write_backup or seal_backup_payload, damage single bytes with
// with_byte, and read them back through read_text, which flattens the result or error into one
// comparable string. The oracle test checks the format against a separate writer and reader. The
// BackupVault fixture loads a WalletState per test and feeds it to import_backup directly, or
// through steps() to the dialog-driven export and import commands, which a FakeShell answers.
const char* const kCreatedAt = "2025-01-02T03:04:05.120+00:00";
// 62 zeros plus two digits make the 64 hex characters of a key.
const std::string kKeyA = std::string(62, '0') + "a1";
// 6 + 54 + 4 characters, again 64; ImportRules later expects this key back in lower case.
const std::string kKeyB = "ABCDEF" + std::string(54, '0') + "0102";  // upper-case digits are accepted

std::vector<BackupWallet> two_wallets() {
  std::vector<BackupWallet> wallets;
  // The quotes and the non-ASCII letter make the body JSON show its escaping and UTF-8 handling.
  wallets.push_back({"Spending \"daily\" é", "mnemonic", SecretBytes(kKeyA)});
  wallets.push_back({"Cold", "privkey", SecretBytes(kKeyB)});
  return wallets;
}

// Compresses at level 3 into a buffer sized for the worst case, then shrinks it to the bytes
// actually written.
std::vector<uint8_t> compressed(std::string_view text) {
  std::vector<uint8_t> out(ZSTD_compressBound(text.size()));
  out.resize(ZSTD_compress(out.data(), out.size(), text.data(), text.size(), 3));
  return out;
}

// A file whose trailer matches whatever payload it carries.
std::vector<uint8_t> sealed(std::span<const uint8_t> payload, std::string_view password = "password1") {
  // Uses a fresh seal and a valid trailer, so the decoder and JSON cases get past every structural
  // and integrity check.
  return seal_backup_payload(payload, bytes_of_text(password), fresh_backup_seal()).value();
}
std::vector<uint8_t> sealed_text(std::string_view json) { return sealed(compressed(json)); }

const std::string_view kOneWallet = R"({"created_at":"x","wallets":[{"name":"n","kind":"k","private_key_hex":"h"}]})";

// Concatenates two byte runs, used to put one frame after another inside a single payload.
std::vector<uint8_t> with_tail(std::vector<uint8_t> head, const std::vector<uint8_t>& tail) {
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

// A frame of one of the decoder's pre-1.0 formats (v0.5 to v0.7) holding `text` as one raw block,
// its header asking for the largest window that format has (64 MiB for v0.5, 128 MiB after).
std::vector<uint8_t> legacy_frame(int version, std::string_view text) {
  std::vector<uint8_t> frame = {static_cast<uint8_t>(0x20 + version), 0xB5, 0x2F, 0xFD};
  // The version 7 header takes two bytes here; versions 5 and 6 take one.
  if (version == 7) frame.insert(frame.end(), {0x00, 17 << 3});  // no content size, window 2^27
  else frame.push_back(0x0F);                                     // no content size, the largest window
  // The block header is followed by the text length, high byte then low byte, so only the low 16
  // bits survive and the text must stay under 65536 bytes.
  frame.insert(frame.end(), {0x40, static_cast<uint8_t>(text.size() >> 8), static_cast<uint8_t>(text.size())});
  frame.insert(frame.end(), text.begin(), text.end());
  frame.insert(frame.end(), {0xC0, 0x00, 0x00});  // the last block
  return frame;
}

// A skippable frame of the current format, then `rest`.
std::vector<uint8_t> after_skippable(std::vector<uint8_t> rest) {
  // The length field 3, little-endian, covers exactly the three bytes 'abc' that follow it.
  std::vector<uint8_t> frame = {0x53, 0x2A, 0x4D, 0x18, 3, 0, 0, 0, 'a', 'b', 'c'};
  frame.insert(frame.end(), rest.begin(), rest.end());
  return frame;
}

// Recomputes nothing: the caller's change stays visible to the trailer check.
std::vector<uint8_t> with_byte(std::vector<uint8_t> file, size_t at, uint8_t value) {
  // Works on a copy, so each case damages its own file and `good` stays intact for the next one.
  file[at] = value;
  return file;
}

// Success yields "name|kind|key;" per wallet, so an empty list reads as "", and failure yields
// "error " plus the code.
std::string read_text(const std::vector<uint8_t>& file, std::string_view password = "password1") {
  auto wallets = read_backup(file, bytes_of_text(password));
  if (!wallets) return "error " + wallets.error();
  std::string out;
  for (const BackupWallet& w : *wallets) out += w.name + "|" + w.kind + "|" + std::string(w.private_key_hex.view()) + ";";
  return out;
}

TEST(BackupFormat, WritesTheLayoutAndReadsItBack) {
  const BackupSeal seal = fresh_backup_seal();
  // An explicit seal is passed so the test can find its salt and nonce at their offsets in the
  // file.
  const auto file = write_backup(two_wallets(), bytes_of_text("password1"), kCreatedAt, seal).value();
  // Eight magic bytes and the version byte 1 make up the first 9 bytes; the salt follows at 9 and
  // the nonce at 25.
  EXPECT_EQ(std::string(file.begin(), file.begin() + 9), std::string("ZOVEZADA\x01", 9));
  EXPECT_TRUE(std::equal(seal.salt.begin(), seal.salt.end(), file.begin() + 9));
  EXPECT_TRUE(std::equal(seal.nonce.begin(), seal.nonce.end(), file.begin() + 25));
  EXPECT_EQ(read_text(file), "Spending \"daily\" é|mnemonic|" + kKeyA + ";Cold|privkey|" + kKeyB + ";");
  EXPECT_EQ(backup_body_json(two_wallets(), kCreatedAt).view(),
            R"({"created_at":"2025-01-02T03:04:05.120+00:00","wallets":[{"name":"Spending \"daily\" é","kind":"mnemonic","private_key_hex":")" +
                kKeyA + R"("},{"name":"Cold","kind":"privkey","private_key_hex":")" + kKeyB + R"("}]})");
  EXPECT_EQ(backup_body_json({}, kCreatedAt).view(), R"({"created_at":"2025-01-02T03:04:05.120+00:00","wallets":[]})");
  // An empty wallet list still round-trips, reading back as the empty string.
  EXPECT_EQ(read_text(write_backup({}, bytes_of_text("password1"), kCreatedAt).value()), "");

  // The same list twice: fresh salt and nonce, so nothing after the version byte repeats.
  const auto again = write_backup(two_wallets(), bytes_of_text("password1"), kCreatedAt).value();
  ASSERT_EQ(again.size(), file.size());
  // Compares 16 bytes at the salt (9), the nonce (25), the start of the ciphertext (49) and the
  // 32-byte trailer at the end.
  for (size_t at : {size_t{9}, size_t{25}, size_t{49}, file.size() - 32})
    EXPECT_FALSE(std::equal(file.begin() + at, file.begin() + at + 16, again.begin() + at)) << at;

  // Seven characters is one short of the minimum.
  EXPECT_EQ(error_of(write_backup({}, bytes_of_text("1234567"), kCreatedAt)), "PASSWORD_TOO_SHORT");
  // Four characters but eight UTF-8 bytes, and it is accepted, so the length rule counts bytes
  // rather than characters.
  EXPECT_TRUE(write_backup({}, bytes_of_text("éééé"), kCreatedAt).has_value());
}

TEST(BackupFormat, EachDamageAnswersItsCode) {
  const auto good = write_backup(two_wallets(), bytes_of_text("password1"), kCreatedAt).value();
  // Long enough that its first 9 bytes are a frame cut short rather than a whole one.
  const std::vector<uint8_t> long_stream = compressed(std::string(5000, 'x'));
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
    std::string password;
    std::string answer;
  };
  // Holds the whole magic and version yet is still far below the smallest acceptable size.
  std::vector<uint8_t> short_magic(good.begin(), good.begin() + 10);
  const std::string magic_wrong = "error NOT_ZOVEZADA";
  // The order of checks shows in the cases. The 80-byte file is one byte under the 81-byte
  // minimum. The version case also breaks the trailer yet answers BAD_VERSION, so the version is
  // checked before the trailer. The nonce case with an empty password answers CORRUPT, so
  // integrity is checked before the password.
  std::vector<Case> cases = {
      {"80 bytes", std::vector<uint8_t>(good.begin(), good.begin() + 80), "password1", "error BAD_FILE"},
      {"10 bytes with the magic", short_magic, "password1", "error BAD_FILE"},
      {"magic", with_byte(good, 3, 'x'), "password1", magic_wrong},
      {"version", with_byte(with_byte(good, 8, 2), good.size() - 1, 0), "password1", "error BAD_VERSION"},
      {"salt", with_byte(good, 9, good[9] ^ 1), "password1", "error CORRUPT"},
      {"nonce", with_byte(good, 30, good[30] ^ 0x80), "", "error CORRUPT"},
      {"ciphertext", with_byte(good, 49, good[49] ^ 1), "password1", "error CORRUPT"},
      {"tag", with_byte(good, good.size() - 33, good[good.size() - 33] ^ 1), "password1", "error CORRUPT"},
      {"trailer", with_byte(good, good.size() - 1, good.back() ^ 1), "password1", "error CORRUPT"},
      {"wrong password", good, "password2", "error WRONG_PASSWORD"},
      {"empty password", good, "", "error WRONG_PASSWORD"},
      {"no payload at all", sealed({}, "other-password"), "password1", "error WRONG_PASSWORD"},
      {"not zstd", sealed(bytes_of_text("plain text, never compressed")), "password1",
       "error zstd: Unknown frame descriptor"},
      {"truncated zstd", sealed(std::span(long_stream).first(9)), "password1",
       "error zstd: truncated frame"},
      // Only the current frame format is read: the old ones ask for windows past any bound.
      {"a v0.5 frame", sealed(legacy_frame(5, kOneWallet)), "password1", "error zstd: Unknown frame descriptor"},
      {"a v0.6 frame", sealed(legacy_frame(6, kOneWallet)), "password1", "error zstd: Unknown frame descriptor"},
      {"a v0.7 frame", sealed(legacy_frame(7, kOneWallet)), "password1", "error zstd: Unknown frame descriptor"},
      {"a v0.7 frame after a current one", sealed(with_tail(compressed(kOneWallet), legacy_frame(7, " "))), "password1",
       "error zstd: Unknown frame descriptor"},
      {"a skippable frame first", sealed(after_skippable(compressed(kOneWallet))), "password1", "n|k|h;"},
      {"not JSON", sealed_text("{\"created_at\":"), "password1", ""},
      {"no wallets", sealed_text(R"({"created_at":"x"})"), "password1",
       "error missing field `wallets` in struct BackupBody"},
      {"wallets twice", sealed_text(R"({"created_at":"x","wallets":[],"wallets":[]})"), "password1",
       "error duplicate field `wallets` in struct BackupBody"},
      {"short array", sealed_text(R"(["x"])"), "password1",
       "error invalid length 1, expected struct BackupBody with 2 elements"},
      {"short wallet", sealed_text(R"(["x",[["a","b"]]])"), "password1",
       "error wallets: invalid length 2, expected struct BackupWallet with 3 elements"},
      {"long array", sealed_text(R"(["x",[],1])"), "password1",
       "error invalid length 3, expected struct BackupBody with 2 elements"},
      {"number as name", sealed_text(R"({"created_at":"x","wallets":[{"name":1,"kind":"k","private_key_hex":"h"}]})"),
       "password1", "error wallets: struct BackupWallet.name: invalid type, expected a string"},
      {"body as text", sealed_text(R"("x")"), "password1", "error invalid type, expected struct BackupBody"},
      {"trailing text", sealed_text(R"({"created_at":"x","wallets":[]} x)"), "password1", ""},
      // Extra keys are skipped; the array form takes the fields in order.
      {"extra key", sealed_text(R"({"created_at":"x","note":{"a":[1]},"wallets":[{"kind":"k","name":"n","private_key_hex":"h","x":0}]})"),
       "password1", "n|k|h;"},
      {"arrays", sealed_text(R"(["x",[["n","k","h"]]])"), "password1", "n|k|h;"},
  };
  for (const Case& c : cases) {
    const std::string answer = read_text(c.file, c.password);
    if (c.answer.empty()) EXPECT_TRUE(answer.starts_with("error ") && answer.find("line 1") != std::string::npos)
        << c.what << ": " << answer;
    else EXPECT_EQ(answer, c.answer) << c.what;
  }
}

TEST(BackupFormat, TheSmallestFileThatPassesTheStructureIsAWrongPassword) {
  // The header and the BLAKE3 of it, with no ciphertext at all: not even room for a tag.
  std::vector<uint8_t> file(49, 7);
  std::copy_n("ZOVEZADA\x01", 9, file.begin());
  blake3_hasher hasher;
  blake3_hasher_init(&hasher);
  blake3_hasher_update(&hasher, file.data(), file.size());
  // Grows the file to 81 bytes so the 32-byte hash of the first 49 lands right after them as the
  // trailer.
  file.resize(81);
  blake3_hasher_finalize(&hasher, file.data() + 49, 32);
  // The structure passes, but with no ciphertext decryption cannot succeed, and that failure reads
  // as a wrong password.
  EXPECT_EQ(read_text(file, "password1"), "error WRONG_PASSWORD");
  // The same file with one trailer bit flipped fails the integrity check instead.
  EXPECT_EQ(read_text(with_byte(file, 80, file[80] ^ 1), "password1"), "error CORRUPT");
}

TEST(BackupFormat, DecompressionStopsAtTheBound) {
  // One byte over the plaintext limit, yet it compresses to under 4096 bytes, so the bound applies
  // to the decompressed size and not to the file size.
  const std::string huge(kMaxBackupPlaintext + 1, ' ');
  const auto file = sealed(compressed(huge));
  EXPECT_LT(file.size(), 4096u);
  EXPECT_EQ(read_text(file), "error zstd: decompressed payload larger than 16 MiB");
  // The JSON prefix is 31 characters, so 31 plus kMaxBackupPlaintext - 31 spaces is exactly the
  // limit, and it still reads: the bound is inclusive.
  const std::string fits = R"({"created_at":"x","wallets":[]})" + std::string(kMaxBackupPlaintext - 31, ' ');
  EXPECT_EQ(read_text(sealed(compressed(fits))), "");
}

TEST(BackupFormat, TheIndependentWriterAndReaderAgree) {
  // Skipped rather than failed when the oracle's packages are absent.
  if (!testing::oracle_installed()) GTEST_SKIP() << "the oracle's packages are not installed (npm ci in tests/wallet/oracle)";
  // The process id in the folder name keeps concurrent runs apart.
  const auto dir = std::filesystem::temp_directory_path() / ("vz-backup-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  // The extra "written_by" key must be skipped by our reader, as in the "extra key" case above.
  const std::string body = R"({"created_at":"2025-01-02T03:04:05+00:00","wallets":[{"name":"Ünï","kind":"privkey","private_key_hex":")" +
                           kKeyA + R"("}],"written_by":"oracle"})";
  ASSERT_TRUE(vz::testing::write_file(dir / "body.json", body).has_value());
  ASSERT_TRUE(testing::run_oracle("write 'pass word1' " + (dir / "body.json").string() + " " + (dir / "theirs").string(),
                                  "backup.mjs")
                  .has_value());
  const std::string theirs = files::read_regular_file(dir / "theirs", size_t{1} << 32).value();
  EXPECT_EQ(read_text(std::vector<uint8_t>(theirs.begin(), theirs.end()), "pass word1"), "Ünï|privkey|" + kKeyA + ";");

  const auto ours = write_backup(two_wallets(), bytes_of_text("pass word1"), kCreatedAt).value();
  ASSERT_TRUE(vz::testing::write_file(dir / "ours", std::string(ours.begin(), ours.end())).has_value());
  // The oracle prints the body it decrypted; it must equal our body JSON byte for byte.
  EXPECT_EQ(testing::run_oracle("read 'pass word1' " + (dir / "ours").string(), "backup.mjs"),
            std::string(backup_body_json(two_wallets(), kCreatedAt).view()));
  std::filesystem::remove_all(dir);
}

class BackupVault : public testing::VaultTest {
 protected:
  void SetUp() override {
    VaultTest::SetUp();
    state = load();
  }
  // The fixture's state behind a strand of its own, as the commands reach the vault.
  Later<WalletState> steps() {
    // The aliasing shared_ptr owns nothing and only points at the fixture's state, so the Later
    // never deletes it; state must outlive every step run through it.
    return Later<WalletState>(runtime.make_strand(), std::shared_ptr<WalletState>(std::shared_ptr<void>(), &state));
  }
  // Answers the number of wallets added as text, or the error code, so results compare as plain
  // strings.
  std::string import_file(const std::vector<uint8_t>& file, std::string_view backup_password,
                          std::optional<std::string_view> vault_password = std::nullopt) {
    std::optional<SecretBytes> vault;
    if (vault_password) vault = SecretBytes(*vault_password);
    auto added = import_backup(state, file, bytes_of_text(backup_password), vault);
    return added ? std::to_string(*added) : added.error();
  }
  size_t keystores() const {
    // Counts the entries in the keystore folder, and reads 0 when the folder was never created.
    return std::filesystem::exists(base() / "wallets")
               ? static_cast<size_t>(std::distance(std::filesystem::directory_iterator(base() / "wallets"), {}))
               : 0;
  }
  WalletState state;
  Runtime runtime{1};
  fakes::FakeShell shell;
};

TEST_F(BackupVault, ImportRules) {
  const auto file = write_backup(two_wallets(), bytes_of_text("backup-pass"), kCreatedAt).value();
  // An empty vault: the backup password is checked first, then the vault password rule.
  EXPECT_EQ(import_file(file, "wrong-pass"), "WRONG_PASSWORD");
  // The right backup password with no vault password on an empty vault stops here, before anything
  // is written.
  EXPECT_EQ(import_file(file, "backup-pass"), "PASSWORD_REQUIRED");
  EXPECT_EQ(import_file(file, "backup-pass", ""), "PASSWORD_TOO_SHORT");
  EXPECT_EQ(keystores(), 0u);
  // The vault password given here becomes the new vault's password, as the next line checks.
  EXPECT_EQ(import_file(file, "backup-pass", "vault-pass"), "2");
  EXPECT_EQ(state.password->view(), "vault-pass");
  EXPECT_TRUE(state.last_activity.has_value());
  ASSERT_EQ(state.registry.wallets.size(), 2u);
  EXPECT_EQ(state.registry.wallets[0].name, "Spending \"daily\" é");
  EXPECT_EQ(state.registry.wallets[0].kind, "mnemonic");
  // The upper-case digits of kKeyB come back lower case.
  EXPECT_EQ(hex::encode(state.keys.at(state.registry.wallets[1].id)->secret()), text::ascii_lower(kKeyB));
  // Importing the same file again adds nothing: both keys are already known, and the vault
  // password is unused.
  EXPECT_EQ(import_file(file, "backup-pass", "ignored"), "0");

  // A vault with wallets seals restored keys under its own password; locked, it refuses.
  std::vector<BackupWallet> more;
  more.push_back({"New", "privkey", SecretBytes(std::string(62, '0') + "b2")});
  // The same key as "New" in other letter case, so it counts as a duplicate; with "Known" also
  // skipped, only one wallet is added.
  more.push_back({"Same key again", "privkey", SecretBytes(std::string(62, '0') + "B2")});
  more.push_back({"Known", "privkey", SecretBytes(kKeyA)});
  const auto third = write_backup(more, bytes_of_text("backup-pass"), kCreatedAt).value();
  lock_vault(state);
  EXPECT_EQ(import_file(third, "wrong-pass"), "WRONG_PASSWORD");
  EXPECT_EQ(import_file(third, "backup-pass", "vault-pass"), "LOCKED");
  ASSERT_TRUE(unlock_vault(state, bytes_of_text("vault-pass")).has_value());
  // With wallets already present the vault's own password seals the key, and the password passed
  // here is ignored.
  EXPECT_EQ(import_file(third, "backup-pass", "something-else"), "1");
  WalletState restarted = load();
  ASSERT_TRUE(unlock_vault(restarted, bytes_of_text("vault-pass")).has_value());
  // Reloading from disk shows the two earlier keys plus the one new one.
  EXPECT_EQ(restarted.keys.size(), 3u);
}

TEST_F(BackupVault, ABadKeyStopsTheImportAndKeepsWhatCameBefore) {
  const std::string order = "fffffffffffffffffffffffffffffffebaaedce6af48a03bbfd25e8cd0364141";
  for (const std::string& bad : {"0x" + std::string(62, '0') + "c3", std::string(62, '0'), std::string(63, '1'),
                                 std::string(63, '0') + "g", std::string(64, '0'), order}) {
    std::vector<BackupWallet> wallets;
    // Two bytes (keystores() + 1, 1) as four hex digits after 60 zeros; the first pass gives
    // "...0101", the next "...0201", so each pass's first key is new and not skipped as a
    // duplicate.
    wallets.push_back({"Before " + bad, "privkey", SecretBytes(std::string(60, '0') + hex::encode(std::vector<uint8_t>{
                                                                                               static_cast<uint8_t>(keystores() + 1), 1}))});
    wallets.push_back({"Bad", "privkey", SecretBytes(bad)});
    wallets.push_back({"After", "privkey", SecretBytes(std::string(62, '0') + "ee")});
    const size_t before = state.registry.wallets.size();
    EXPECT_EQ(import_file(write_backup(wallets, bytes_of_text("backup-pass"), kCreatedAt).value(), "backup-pass",
                          "vault-pass"),
              "CORRUPT")
        << bad;
    // Only the wallet before the bad key was added; "After" is never reached.
    EXPECT_EQ(state.registry.wallets.size(), before + 1) << bad;
    EXPECT_EQ(state.registry.wallets.back().name, "Before " + bad);
    // ... and on disk.
    EXPECT_EQ(load().registry.wallets.size(), before + 1) << bad;
  }
}

TEST_F(BackupVault, ABackupOfMoreWalletsThanOneImportTakesAddsNone) {
  std::vector<BackupWallet> wallets;
  for (size_t i = 1; i <= kMaxBackupWallets + 1; ++i) {
    // i split into a high and a low byte, e.g. i = 1 gives "...0001", so every key is distinct.
    const uint8_t low[] = {static_cast<uint8_t>(i >> 8), static_cast<uint8_t>(i)};
    wallets.push_back({"W", "privkey", SecretBytes(std::string(60, '0') + hex::encode(low))});
  }
  const auto file = write_backup(wallets, bytes_of_text("backup-pass"), kCreatedAt).value();
  // The limit is checked before anything is written: no keystore, no registry file, and the vault
  // stays locked.
  EXPECT_EQ(import_file(file, "backup-pass", "vault-pass"), "TOO_MANY_WALLETS");
  EXPECT_EQ(keystores(), 0u);
  EXPECT_FALSE(std::filesystem::exists(registry_file()));
  EXPECT_FALSE(state.unlocked());
}

TEST_F(BackupVault, DamagedFilesChangeNothing) {
  // One existing wallet gives the unchanged-state checks something to compare against.
  ASSERT_TRUE(import_private_key(state, "Kept", SecretBytes(std::string(62, '0') + "0f"), SecretBytes("vault-pass"))
                  .has_value());
  const std::string registry_before = registry_text();
  const auto good = write_backup(two_wallets(), bytes_of_text("backup-pass"), kCreatedAt).value();
  const std::vector<std::pair<std::vector<uint8_t>, const char*>> damaged = {
      {std::vector<uint8_t>(good.begin(), good.begin() + 80), "BAD_FILE"},
      {with_byte(good, 0, 'z'), "NOT_ZOVEZADA"},
      {with_byte(good, 8, 9), "BAD_VERSION"},
      {with_byte(good, 60, good[60] ^ 4), "CORRUPT"},
      {good, "WRONG_PASSWORD"},  // read with another password below
      {seal_backup_payload(bytes_of_text("raw"), bytes_of_text("backup-pass"), fresh_backup_seal()).value(),
       "zstd: Unknown frame descriptor"},
      {seal_backup_payload(compressed("[]"), bytes_of_text("backup-pass"), fresh_backup_seal()).value(),
       "invalid length 0, expected struct BackupBody with 2 elements"},
  };
  for (const auto& [file, code] : damaged) {
    // Only the WRONG_PASSWORD case is read with a different password; every other case uses the
    // right one.
    const std::string password = std::string_view(code) == "WRONG_PASSWORD" ? "other-pass" : "backup-pass";
    EXPECT_EQ(import_file(file, password), code);
    // Registry text, keystore count and in-memory keys all stay exactly as they were before the
    // import.
    EXPECT_EQ(registry_text(), registry_before) << code;
    EXPECT_EQ(keystores(), 1u) << code;
    EXPECT_EQ(state.keys.size(), 1u) << code;
  }
}

TEST_F(BackupVault, ExportAsksWhereAndWritesAPrivateFile) {
  // Locked, or a password too short: no dialog opens.
  EXPECT_EQ(error_of(cmd_wallet_export_backup(steps(), shell, SecretBytes("backup-pass"))), "LOCKED");
  ASSERT_TRUE(import_private_key(state, "One", SecretBytes(kKeyA), SecretBytes("vault-pass")).has_value());
  EXPECT_EQ(error_of(cmd_wallet_export_backup(steps(), shell, SecretBytes("short"))), "PASSWORD_TOO_SHORT");
  // Neither refusal opened a dialog.
  EXPECT_TRUE(shell.asked.empty());

  // Cancelled: null and no file.
  shell.answers = {fakes::kCancelled};
  // A cancelled dialog is a successful answer of null, not an error.
  EXPECT_EQ(cmd_wallet_export_backup(steps(), shell, SecretBytes("backup-pass")).value(), std::nullopt);
  ASSERT_EQ(shell.asked.size(), 1u);
  EXPECT_EQ(shell.asked[0].kind, shell::DialogRequest::Kind::save_file);
  EXPECT_EQ(shell.asked[0].suggested_name, "wallet.zovezada");
  EXPECT_EQ(shell.asked[0].filter->name, "ZoveZada");
  EXPECT_EQ(shell.asked[0].filter->extensions, std::vector<std::string>{"zovezada"});

  // An earlier file already sits at the target, so this export is an overwrite.
  const auto target = home / "backups" / "mine.zovezada";
  std::filesystem::create_directories(target.parent_path());
  ASSERT_TRUE(vz::testing::write_file(target, "an earlier backup").has_value());
  shell.answers = {target.string()};
  EXPECT_EQ(cmd_wallet_export_backup(steps(), shell, SecretBytes("backup-pass")).value(), target.string());
  struct stat info {};
  ASSERT_EQ(::stat(target.c_str(), &info), 0);
  // The new file is private to its owner whatever the old one held.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  // Only the target remains in its folder, so no temporary file is left beside it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(target.parent_path()), {}), 1);

  // Kept to compare against the backup written through the link below.
  const std::string file_before_link = files::read_regular_file(target, size_t{1} << 32).value();
  // Chosen through a link into a backup drive: the backup there is the new one, the link stays.
  const auto drive = home / "drive" / "vault.zovezada";
  std::filesystem::create_directories(drive.parent_path());
  ASSERT_TRUE(vz::testing::write_file(drive, "an earlier backup").has_value());
  const auto link = home / "backups" / "drive.zovezada";
  // The dialog will be answered with the link, not with the file on the drive.
  std::filesystem::create_symlink(drive, link);
  shell.answers = {link.string()};
  EXPECT_EQ(cmd_wallet_export_backup(steps(), shell, SecretBytes("backup-pass")).value(), link.string());
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  const std::string through = files::read_regular_file(drive, 1 << 20).value();
  const std::vector<uint8_t> through_bytes(through.begin(), through.end());
  // Fresh salt and nonce make the bytes differ, so the decoded wallets are compared instead.
  EXPECT_EQ(read_text(through_bytes, "backup-pass"), read_text(std::vector<uint8_t>(file_before_link.begin(), file_before_link.end()), "backup-pass"));
  // The drive folder again holds only the one backup file.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(drive.parent_path()), {}), 1);

  // Imported into a fresh vault elsewhere through the open dialog.
  const std::string file = files::read_regular_file(target, size_t{1} << 32).value();
  // A fresh vault: the state is reset, its folder is removed and the vault is reloaded empty.
  state = WalletState{};
  std::filesystem::remove_all(base());
  state = load();
  // The first call consumes the cancelled answer, the second call gets the target path.
  shell.answers = {fakes::kCancelled, target.string()};
  EXPECT_EQ(error_of(cmd_wallet_import_backup(steps(), shell, SecretBytes("backup-pass"), std::nullopt)), "CANCELLED");
  EXPECT_EQ(cmd_wallet_import_backup(steps(), shell, SecretBytes("backup-pass"), SecretBytes("new-vault-pass")).value(), 1u);
  EXPECT_EQ(shell.asked.back().kind, shell::DialogRequest::Kind::open_file);
  // The open dialog suggests no file name.
  EXPECT_EQ(shell.asked.back().suggested_name, "");
  EXPECT_EQ(state.registry.wallets[0].name, "One");
  // The imported wallet is now sealed under the new vault's password.
  EXPECT_EQ(state.password->view(), "new-vault-pass");
}

}  // namespace
}  // namespace vz::wallet

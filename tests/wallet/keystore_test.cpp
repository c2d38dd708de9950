// Keystore files: the published vectors, the written form, the reader's limits, and both
// directions against ethers.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/files.hpp"
#include "common/hex.hpp"
#include "common/json.hpp"
#include "oracle.hpp"
#include "wallet/crypto/keystore.hpp"
#include "../common/write_file.hpp"

namespace vz::wallet {
namespace {

// Used only on hex literals written in this file, so the decode result is unwrapped with value()
// and not checked.
std::vector<uint8_t> bytes_of(std::string_view hex_text) { return hex::decode(hex_text).value(); }
// Views the characters of text as bytes without copying, so the span is valid only while text's
// storage lives; the string literals and Case strings passed here outlive each call.
std::span<const uint8_t> bytes_of_text(std::string_view text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// The secret that both vectors decrypt to with "testpassword", as the reading test checks.
const char* const kVectorKey = "7a28b5ba57c53603b0b07b56bba752f7784bf506fa95edc395f5cf6c7514fe9d";

// The two test vectors of the Web3 Secret Storage definition (password "testpassword").
const char* const kPbkdf2Vector =
    R"({"crypto":{"cipher":"aes-128-ctr","cipherparams":{"iv":"6087dab2f9fdbbfaddc31a909735c1e6"},)"
    R"("ciphertext":"5318b4d5bcd28de64ee5559e671353e16f075ecae9f99c7a79a38af5f869aa46","kdf":"pbkdf2",)"
    R"("kdfparams":{"c":262144,"dklen":32,"prf":"hmac-sha256","salt":"ae3cd4e7013836a3df6bd7241b12db061dbe2c6785853cce422d148a624ce0bd"},)"
    R"("mac":"517ead924a9d0dc3124507e3393d175ce3ff7c1e96529c6c555ce9e51205e9b2"},)"
    R"("id":"3198bc9c-6672-5ab3-d995-4942343ae5b6","version":3})";
const char* const kScryptVector =
    R"({"crypto":{"cipher":"aes-128-ctr","cipherparams":{"iv":"83dbcc02d8ccb40e466191a123791e0e"},)"
    R"("ciphertext":"d172bf743a674da9cdad04534d56926ef8358534d458fffccd4e6ad2fbde479c","kdf":"scrypt",)"
    R"("kdfparams":{"dklen":32,"n":262144,"p":8,"r":1,"salt":"ab0c7876052600dd703518d6fc3fe8984592145b591fc8fb5c6d43190334ba19"},)"
    R"("mac":"2103ac29920d71da29f15d75b4a16dbe95cfd7ff8faea1056c33131d846e3097"},)"
    R"("id":"3198bc9c-6672-5ab3-d995-4942343ae5b6","version":3})";

// Each case derives 64 bytes with the given N, r and p and compares the hex of the result with the
// expected output.
TEST(Scrypt, Rfc7914Vectors) {
  struct Case {
    std::string password, salt;
    uint64_t n;
    uint32_t r, p;
    const char* output;
  };
  const Case cases[] = {
      {"", "", 16, 1, 1,
       "77d6576238657b203b19ca42c18a0497f16b4844e3074ae8dfdffa3fede21442fcd0069ded0948f8326a753a0fc81f17e8d3e0fb2e0d3628cf35e20c38d18906"},
      {"password", "NaCl", 1024, 8, 16,
       "fdbabe1c9d3472007856e7190d01e9fe7c6ad7cbc8237830e77376634b3731622eaf30d92e22a3886ff109279d9830dac727afb94a83ee6d8360cbdfa2cc0640"},
      {"pleaseletmein", "SodiumChloride", 16384, 8, 1,
       "7023bdcb3afd7348461c06cd81fd38ebfda8fbba904f8e3ea9b543f6545da1f2d5432955613f0fcf62d49705242a9af9e61e85dc0d651e40dfcf017b45575887"},
  };
  for (const Case& c : cases) {
    // The output buffer's size sets the derived length, 64 bytes here.
    SecretBytes out(64);
    ASSERT_TRUE(scrypt_derive(bytes_of_text(c.password), bytes_of_text(c.salt), c.n, c.r, c.p, out));
    EXPECT_EQ(hex::encode(out.span()), c.output) << c.password;
  }
  // Empty inputs as a keystore's empty "salt" decodes: spans without a pointer (which the
  // undefined-behaviour sanitizer refuses to see passed on).
  SecretBytes out(64);
  // Default-constructed spans have a null pointer and size 0, and they must give the same bytes as
  // case 0, which also has an empty password and salt and N = 16, r = 1, p = 1.
  ASSERT_TRUE(scrypt_derive({}, {}, 16, 1, 1, out));
  EXPECT_EQ(hex::encode(out.span()), cases[0].output);
}

TEST(KeystoreReading, PublishedVectorsOpenWithTheirPasswordOnly) {
  // The two vectors use different KDFs but hold the same secret under the same password. Changing
  // one letter's case must fail at the MAC check rather than return other bytes.
  for (const char* vector : {kPbkdf2Vector, kScryptVector}) {
    auto secret = open_keystore(vector, bytes_of_text("testpassword"));
    ASSERT_TRUE(secret.has_value()) << secret.error();
    EXPECT_EQ(hex::encode(secret->span()), kVectorKey);
    EXPECT_EQ(open_keystore(vector, bytes_of_text("testpassworD")).error(), "MAC mismatch");
  }
}

TEST(KeystoreWriting, FixedFormFreshInputsAndRoundTrip) {
  const auto secret = bytes_of(kVectorKey);
  const std::string a = seal_keystore(secret, bytes_of_text("pw"), fresh_keystore_inputs());
  const std::string b = seal_keystore(secret, bytes_of_text("pw"), fresh_keystore_inputs());
  // Every field written has a fixed length, so the text is 436 bytes whatever the random inputs
  // are.
  EXPECT_EQ(a.size(), 436u);
  const Json doc = Json::parse(a);
  std::vector<std::string> keys;
  // Keys are gathered level by level in the parsed object's iteration order: top level, then
  // crypto, then kdfparams. The expected list therefore fixes the exact member set, and n, r and p
  // show that the writer uses scrypt.
  for (const auto& [key, value] : doc.items()) keys.push_back(key);
  for (const auto& [key, value] : doc["crypto"].items()) keys.push_back(key);
  for (const auto& [key, value] : doc["crypto"]["kdfparams"].items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"crypto", "id", "version", "cipher", "cipherparams", "ciphertext", "kdf",
                                            "kdfparams", "mac", "dklen", "n", "p", "r", "salt"}));
  // Compacting the parsed document reproduces the written text exactly, so the writer emits no
  // extra whitespace.
  EXPECT_EQ(to_compact(doc), a);  // compact, no trailing newline
  const Json other = Json::parse(b);
  // The salt, IV and id are fresh on each call, so the ciphertext and MAC derived from them must
  // differ between the two writes as well.
  for (const char* const path : {"/crypto/kdfparams/salt", "/crypto/cipherparams/iv", "/id", "/crypto/ciphertext", "/crypto/mac"})
    EXPECT_NE(doc[Json::json_pointer(path)], other[Json::json_pointer(path)]) << path;
  EXPECT_EQ(hex::encode(open_keystore(a, bytes_of_text("pw")).value().span()), kVectorKey);
  EXPECT_FALSE(open_keystore(a, bytes_of_text("pW")).has_value());
  // An empty password is refused like a wrong one.
  EXPECT_FALSE(open_keystore(a, bytes_of_text("")).has_value());
}

// Edits one member of the PBKDF2 vector (a JSON pointer and its new value, or removal).
std::string edited(const char* base, const char* pointer, std::optional<Json> value) {
  Json doc = Json::parse(base);
  const Json::json_pointer at(pointer);
  // Assignment replaces the member whatever its JSON type was, which lets a case put a string, a
  // negative number or a float where an integer belongs.
  if (value) doc[at] = *value;
  else doc[at.parent_pointer()].erase(at.back());
  return to_compact(doc);
}

TEST(KeystoreReading, RefusesWhatIsNoUsableKeystore) {
  struct Case {
    const char* base;
    const char* pointer;
    std::optional<Json> value;
    const char* reason;
  };
  // Both c = 0 and c = 10,000,001 are refused, so accepted counts lie strictly between them.
  // Missing "id" and version 256 both count as "not a keystore". For scrypt, n = 1 passes the
  // range check but is refused by scrypt itself, while n = -8 and n = 8192.0 are reported as
  // missing because they are not unsigned integers.
  const Case cases[] = {
      {kPbkdf2Vector, "/crypto/kdfparams/c", Json(10'000'001), "pbkdf2 iteration count out of range"},
      {kPbkdf2Vector, "/crypto/kdfparams/c", Json(0), "pbkdf2 iteration count out of range"},
      {kPbkdf2Vector, "/crypto/kdfparams/dklen", Json(16), "derived key length out of range"},
      {kPbkdf2Vector, "/crypto/cipherparams/iv", Json("6087dab2f9fdbbfaddc31a909735c1"), "iv shorter than 16 bytes"},
      {kPbkdf2Vector, "/crypto/mac", Json("517ead"), "mac is not 32 bytes"},
      {kPbkdf2Vector, "/crypto/ciphertext", Json("zz"), "iv, ciphertext or mac missing or not hex"},
      {kPbkdf2Vector, "/version", Json(256), "not a keystore"},
      {kPbkdf2Vector, "/id", std::nullopt, "not a keystore"},
      {kPbkdf2Vector, "/crypto/kdf", Json("argon2"), "unknown kdf"},
      // 128·r·N above 1 GiB (the vector has r = 1): 2^24 · 128 = 2 GiB; refused before any memory is taken.
      {kScryptVector, "/crypto/kdfparams/n", Json(uint64_t{1} << 24), "scrypt parameters out of range"},
      {kScryptVector, "/crypto/kdfparams/r", Json(uint64_t{1} << 40), "scrypt parameters out of range"},
      // The vector's 128·r·N·p is 256 MiB (p = 8); p = 33 passes 1 GiB, p = 2^24 would also ask for
      // a 2 GiB buffer and hours of work.
      {kScryptVector, "/crypto/kdfparams/p", Json(33), "scrypt parameters out of range"},
      {kScryptVector, "/crypto/kdfparams/p", Json(uint64_t{1} << 24), "scrypt parameters out of range"},
      {kScryptVector, "/crypto/kdfparams/n", Json(1), "scrypt rejected its parameters"},
      {kScryptVector, "/crypto/kdfparams/n", Json(-8), "scrypt parameters missing"},
      {kScryptVector, "/crypto/kdfparams/n", Json(8192.0), "scrypt parameters missing"},
  };
  for (const Case& c : cases) {
    // Each case changes one member of an otherwise valid vector and uses the right password, so
    // the edit alone causes the refusal.
    const auto opened = open_keystore(edited(c.base, c.pointer, c.value), bytes_of_text("testpassword"));
    ASSERT_FALSE(opened.has_value()) << c.pointer;
    EXPECT_EQ(opened.error(), c.reason) << c.pointer;
  }
  EXPECT_EQ(open_keystore("[]", bytes_of_text("x")).error(), "not a JSON object");
  // Both a non-object and unparseable text give the same error.
  EXPECT_EQ(open_keystore("{", bytes_of_text("x")).error(), "not a JSON object");
}

TEST(KeystoreReading, NRoundsDownToAPowerOfTwo) {
  // 262144 + 5 derives with 2^18, so the vector still opens.
  const std::string text = edited(kScryptVector, "/crypto/kdfparams/n", Json(262149));
  // 262149 lies between 2^18 and 2^19, and the vector still opens because the reader derives with
  // 262144.
  EXPECT_EQ(hex::encode(open_keystore(text, bytes_of_text("testpassword")).value().span()), kVectorKey);
}

// Gives each test its own new temporary directory and removes the whole tree afterwards.
class KeystoreFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string made = (std::filesystem::temp_directory_path() / "vz-keystore-XXXXXX").string();
    // mkdtemp fills in the XXXXXX in place through the string's writable buffer, so made holds the
    // created path afterwards.
    ASSERT_NE(mkdtemp(made.data()), nullptr);
    dir = made;
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  std::filesystem::path dir;
};

TEST_F(KeystoreFiles, WrittenPrivateAndReplacingAnOlderFile) {
  const auto file = dir / "w.keystore";
  // A larger file with mode 0644 exists first, so the checks below show that it was replaced and
  // not partly overwritten.
  ASSERT_TRUE(vz::testing::write_file(file, std::string(1000, 'x')).has_value());
  ::chmod(file.c_str(), 0644);
  ASSERT_TRUE(write_keystore(file, bytes_of(kVectorKey), bytes_of_text("pw")).has_value());
  struct stat st{};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // 436 bytes rather than 1000 means none of the older content is left.
  EXPECT_EQ(st.st_size, 436);
  // A missing parent directory gives the OS error text with errno 2.
  EXPECT_EQ(write_keystore(dir / "missing" / "w.keystore", bytes_of(kVectorKey), bytes_of_text("pw")).error(),
            "IO: No such file or directory (os error 2)");
}

TEST_F(KeystoreFiles, EthersReadsOursAndWeReadEthers) {
  if (!testing::oracle_installed()) GTEST_SKIP() << "ethers is not installed (scripts/install-deps)";
  const std::string key = "4c0883a69102937d6231471b5dbb6204fe5129617082792ae468d01a3f362318";
  // The passwords cover ASCII with a space, non-ASCII UTF-8 and the empty password.
  for (const std::string password : {"correct horse", "pässwörd ünïcode", ""}) {
    const auto file = dir / "ours.keystore";
    ASSERT_TRUE(write_keystore(file, bytes_of(key), bytes_of_text(password)).has_value());
    // value_or("failed") turns a failed oracle run into a mismatch instead of an exception.
    EXPECT_EQ(testing::run_oracle("decrypt " + file.string() + " '" + password + "'").value_or("failed"), key);
    for (const char* kdf : {"scrypt", "pbkdf2"}) {
      // The oracle writes a keystore with each KDF, and the reader must open both.
      const auto theirs = testing::run_oracle("encrypt " + key + " '" + password + "' " + kdf);
      ASSERT_TRUE(theirs.has_value()) << kdf;
      auto opened = open_keystore(*theirs, bytes_of_text(password));
      ASSERT_TRUE(opened.has_value()) << kdf << ": " << opened.error();
      EXPECT_EQ(hex::encode(opened->span()), key) << kdf;
    }
  }
}

}  // namespace
}  // namespace vz::wallet

#include "common/protect.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <latch>
#include <thread>
#include <string>

#include "command_output.hpp"
#include "common/files.hpp"
#include "write_file.hpp"

namespace fs = std::filesystem;
using vz::protect::KeyPlace;

namespace {

// A fresh per-user data folder. Without VZ_KEYRING_BUS the session bus is out of reach, so no
// Secret Service answers; with it (run by with-keyring.sh) a real one does.
class Protect : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/vz-protect-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    root_ = pattern;
    keyring_ = std::getenv("VZ_KEYRING_BUS") != nullptr;
    if (!keyring_) ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/vz-bus", 1);
  }
  void TearDown() override { fs::remove_all(root_); }
  vz::files::DataFolder data() const { return vz::files::DataFolder::under(root_); }
  fs::path dir() const { return data().path(); }
  static unsigned mode(const fs::path& p) {
    struct stat st{};
    ::stat(p.c_str(), &st);
    return st.st_mode & 0777;
  }
  fs::path root_;
  bool keyring_ = false;
};

}  // namespace

TEST_F(Protect, SealedValuesOpenOnlyUnderTheirKeyAndClearTextPassesThrough) {
  vz::SecretBytes key(32), other(32);
  key[0] = 1;
  const std::string sealed = vz::protect::seal_with(key.span(), "eyJhbGciOi.token");
  EXPECT_TRUE(sealed.starts_with("vzp1:"));
  EXPECT_EQ(sealed.find("eyJ"), std::string::npos);
  EXPECT_NE(vz::protect::seal_with(key.span(), "eyJhbGciOi.token"), sealed);  // a fresh nonce each time
  auto opened = vz::protect::open_with(key.span(), sealed);
  ASSERT_TRUE(opened) << opened.error();
  EXPECT_EQ(opened->view(), "eyJhbGciOi.token");

  std::string tampered = sealed;
  tampered[10] = tampered[10] == 'A' ? 'B' : 'A';
  for (const auto& bad : {tampered, std::string("vzp1:"), std::string("vzp1:%%%"), sealed.substr(0, 20)})
    EXPECT_FALSE(vz::protect::open_with(key.span(), bad)) << bad;
  EXPECT_FALSE(vz::protect::open_with(other.span(), sealed));

  // A value an older version wrote in clear is answered as it stands, and no key is made for it.
  auto clear = vz::protect::DataProtection(data()).open("eyJ.clear");
  ASSERT_TRUE(clear);
  EXPECT_EQ(clear->view(), "eyJ.clear");
  EXPECT_FALSE(fs::exists(dir()));
  EXPECT_EQ(vz::protect::DataProtection(vz::files::DataFolder()).seal("tok").error(), "no home directory");
}

TEST_F(Protect, WithoutASecretServiceTheKeyLivesInAPrivateFile) {
  if (keyring_) GTEST_SKIP() << "a Secret Service answers on this bus";
  const vz::protect::DataProtection protection(data());
  KeyPlace place{};
  auto first = protection.user_key(&place);
  ASSERT_TRUE(first) << first.error();
  EXPECT_EQ(place, KeyPlace::key_file);
  EXPECT_EQ(mode(dir()), 0700u);
  EXPECT_EQ(mode(dir() / "protect.key"), 0600u);
  EXPECT_EQ(fs::file_size(dir() / "protect.key"), 32u);

  auto sealed = protection.seal("tok");
  ASSERT_TRUE(sealed);
  auto opened = protection.open(*sealed);
  ASSERT_TRUE(opened) << opened.error();
  EXPECT_EQ(opened->view(), "tok");
  // The next start finds the same key.
  const vz::protect::DataProtection restarted(data());
  auto again = restarted.user_key();
  ASSERT_TRUE(again);
  EXPECT_EQ(again->view(), first->view());

  // A file that holds no key is reported, never silently replaced.
  ASSERT_TRUE(vz::testing::write_file(dir() / "protect.key", "short"));
  EXPECT_FALSE(vz::protect::DataProtection(data()).seal("tok"));
  EXPECT_EQ(vz::files::read_regular_file(dir() / "protect.key", 64).value_or(""), "short");
}

// Two first uses of one folder at once (two starts on one home) end with one key: what either
// sealed opens under the key file that stays.
TEST_F(Protect, TwoFirstUsesOfOneFolderAgreeOnOneKey) {
  if (keyring_) GTEST_SKIP() << "a Secret Service answers on this bus";
  for (int round = 0; round < 20; ++round) {
    const auto folder = vz::files::DataFolder::under(root_ / std::to_string(round));
    std::latch both(2);
    std::expected<std::string, std::string> sealed[2];
    const auto first_use = [&](int i) {
      const vz::protect::DataProtection protection(folder);
      both.arrive_and_wait();
      sealed[i] = protection.seal("tok");
    };
    std::thread one(first_use, 0), other(first_use, 1);
    one.join();
    other.join();
    for (const auto& value : sealed) {
      ASSERT_TRUE(value) << value.error();
      auto opened = vz::protect::DataProtection(folder).open(*value);
      ASSERT_TRUE(opened) << "round " << round << ": " << opened.error();
      EXPECT_EQ(opened->view(), "tok");
    }
  }
}

TEST_F(Protect, WithASecretServiceTheKeyLivesThereAndAKeyFileMovesIn) {
  if (!keyring_) GTEST_SKIP() << "needs a Secret Service (run through with-keyring.sh)";
  // A key file from a time without a Secret Service: what it sealed must stay readable.
  ASSERT_TRUE(vz::files::ensure_dir(dir(), true));
  const std::string old_key(32, '\x07');
  ASSERT_TRUE(vz::testing::write_file(dir() / "protect.key", old_key));
  const std::string sealed_before = vz::protect::seal_with(vz::SecretBytes(std::string_view(old_key)).span(), "tok");

  const vz::protect::DataProtection protection(data());
  KeyPlace place{};
  auto key = protection.user_key(&place);
  ASSERT_TRUE(key) << key.error();
  EXPECT_EQ(place, KeyPlace::secret_service);
  EXPECT_EQ(key->view(), old_key);
  EXPECT_FALSE(fs::exists(dir() / "protect.key"));
  auto opened = protection.open(sealed_before);
  ASSERT_TRUE(opened) << opened.error();
  EXPECT_EQ(opened->view(), "tok");

  // The service holds it under the program's schema, as base64.
  EXPECT_EQ(vz::test::command_output("secret-tool lookup purpose per-user-key"), "BwcHBwcHBwcHBwcHBwcHBwcHBwcHBwcHBwcHBwcHBwc=");
  auto again = vz::protect::DataProtection(data()).user_key(&place);
  ASSERT_TRUE(again);
  EXPECT_EQ(place, KeyPlace::secret_service);
  EXPECT_FALSE(fs::exists(dir() / "protect.key"));
}

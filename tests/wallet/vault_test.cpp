// The registry file, the per-user folder, and the changes that manage the vault.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ctime>
#include <functional>
#include <future>
#include <map>

#include "error_of.hpp"
#include "../common/as_plain_user.hpp"
#include "../common/log_capture.hpp"
#include "../common/read_only_mount.hpp"
#include "vault_fixture.hpp"
#include "wallet/vault/commands.hpp"
#include "../common/write_file.hpp"

namespace vz::wallet {
namespace {

using testing::bytes_of_text;
using testing::error_of;
using testing::VaultTest;

const char* const kDefaultRegistry =
    "{\n  \"active_id\": null,\n  \"active_network\": \"amoy\",\n  \"wallets\": [],\n  \"explorer_api_key\": null,\n"
    "  \"address_book\": [],\n  \"auto_lock_minutes\": 5\n}";

mode_t mode_of(const std::filesystem::path& p) {
  struct stat st{};
  return ::stat(p.c_str(), &st) == 0 ? (st.st_mode & 0777) : 0;
}

TEST_F(VaultTest, StartWithoutAFileWritesNothingAndTheFirstSaveWritesTheDefaultBytes) {
  WalletState state = load();
  EXPECT_TRUE(std::filesystem::is_directory(base()));
  EXPECT_EQ(mode_of(base()), 0700u);
  EXPECT_FALSE(std::filesystem::exists(registry_file()));
  EXPECT_FALSE(state.unlocked());
  ASSERT_TRUE(save_registry(state).has_value());
  EXPECT_EQ(registry_text(), kDefaultRegistry);
  EXPECT_EQ(mode_of(registry_file()), 0600u);
  EXPECT_EQ(mode_of(keystore_path(folder(), "x").value().parent_path()), 0700u);

  // Without a home folder the vault starts with the default registry and every save says why.
  WalletState homeless = load_wallet_state(files::DataFolder(), user_protection(protect::DataProtection({})));
  EXPECT_TRUE(homeless.registry.wallets.empty());
  EXPECT_FALSE(homeless.unreadable_registry);
  EXPECT_EQ(save_registry(homeless).error(), "no home directory");
  EXPECT_EQ(keystore_path(homeless.folder, "x").error(), "no home directory");
}

TEST_F(VaultTest, StrictReaderFallsBackToTheDefaultAndKeepsTheFileAside) {
  const char* const unreadable[] = {
      "",
      "not json",
      "\xEF\xBB\xBF{}",
      "{} x",
      "{\"auto_lock_minutes\": -1}",
      "{\"auto_lock_minutes\": 5.0}",
      "{\"auto_lock_minutes\": 5e0}",
      "{\"auto_lock_minutes\": 18446744073709551616}",
      "{\"active_network\": \"amoy\", \"active_network\": \"polygon\"}",
      "{\"active_network\": null}",
      "{\"wallets\": [{\"id\": \"a\", \"name\": \"n\", \"address\": \"0x\", \"kind\": \"privkey\"}]}",
      "{\"wallets\": [[\"a\", \"n\", \"0x\", \"privkey\", \"t\", \"extra\"]]}",
      "{\"address_book\": [{\"id\": \"c\", \"name\": \"n\", \"address\": \"0x\", \"id\": \"d\"}]}",
      "[]",
      "[null, \"amoy\", [], null, [], 5, 6]",
      "{\"active_id\": \"\xff\"}",
  };
  for (const char* text : unreadable) {
    SetUp();
    write_registry_text(text);
    WalletState state = load();
    EXPECT_TRUE(state.registry.wallets.empty()) << text;
    EXPECT_EQ(state.registry.auto_lock_minutes, 5u) << text;
    EXPECT_EQ(state.registry.active_network, "amoy") << text;
    // Nothing is lost: the first save keeps the old bytes aside before it writes.
    EXPECT_EQ(registry_text(), text);
    ASSERT_TRUE(save_registry(state).has_value());
    EXPECT_EQ(registry_text(), kDefaultRegistry);
    std::vector<std::string> aside;
    for (const auto& entry : std::filesystem::directory_iterator(base()))
      if (entry.path().filename().string().starts_with("wallets.json.unreadable-"))
        aside.push_back(files::read_regular_file(entry.path(), size_t{1} << 32).value());
    EXPECT_EQ(aside, std::vector<std::string>{text});
    TearDown();
  }
}

TEST_F(VaultTest, ReaderDefaultsUnknownMembersAndRecordsByPosition) {
  struct Case {
    const char* text;
    std::optional<std::string> active_id;
    std::string network;
    size_t wallets;
    uint64_t minutes;
  };
  const Case cases[] = {
      {"{}", std::nullopt, "amoy", 0, 5},
      {" \t\r\n{\"future\": {\"x\": [1, 2]}, \"auto_lock_minutes\": 0}\n ", std::nullopt, "amoy", 0, 0},
      {"{\"active_id\": \"ghost\", \"active_network\": \"mainnet\"}", "ghost", "mainnet", 0, 5},
      {"[\"w\"]", "w", "amoy", 0, 5},
      {"[null, \"polygon\", [[\"w\", \"n\", \"0xA\", \"privkey\", \"t\"]], null, [[\"c\", \"n\", \"0xB\"]], 7]",
       std::nullopt, "polygon", 1, 7},
  };
  for (const Case& c : cases) {
    SetUp();
    write_registry_text(c.text);
    WalletState state = load();
    EXPECT_FALSE(state.unreadable_registry) << c.text;
    EXPECT_EQ(state.registry.active_id, c.active_id) << c.text;
    EXPECT_EQ(state.registry.active_network, c.network) << c.text;
    EXPECT_EQ(state.registry.wallets.size(), c.wallets) << c.text;
    EXPECT_EQ(state.registry.auto_lock_minutes, c.minutes) << c.text;
    ASSERT_TRUE(save_registry(state).has_value());
    EXPECT_EQ(registry_text().find("future"), std::string::npos);
    TearDown();
  }
}

TEST_F(VaultTest, WriterLayoutAndEscapesRoundTrip) {
  WalletState state = load();
  state.registry.wallets.push_back({"id-1", "q\"b\\n\n\t\x01\x1f\x7f é", "0xA", "mnemonic", "2025-01-02T03:04:05.120+00:00"});
  state.registry.address_book.push_back({"c-1", "Bob", "0xB"});
  state.registry.active_id = "id-1";
  ASSERT_TRUE(save_registry(state).has_value());
  EXPECT_EQ(registry_text(),
            "{\n  \"active_id\": \"id-1\",\n  \"active_network\": \"amoy\",\n  \"wallets\": [\n    {\n"
            "      \"id\": \"id-1\",\n      \"name\": \"q\\\"b\\\\n\\n\\t\\u0001\\u001f\x7f é\",\n"
            "      \"address\": \"0xA\",\n      \"kind\": \"mnemonic\",\n"
            "      \"created_at\": \"2025-01-02T03:04:05.120+00:00\"\n    }\n  ],\n  \"explorer_api_key\": null,\n"
            "  \"address_book\": [\n    {\n      \"id\": \"c-1\",\n      \"name\": \"Bob\",\n      \"address\": \"0xB\"\n"
            "    }\n  ],\n  \"auto_lock_minutes\": 5\n}");
  WalletState again = load();
  EXPECT_EQ(again.registry.wallets, state.registry.wallets);
  EXPECT_EQ(again.registry.address_book, state.registry.address_book);
}

TEST_F(VaultTest, ExplorerKeyIsNeverStoredInClear) {
  write_registry_text("{\"explorer_api_key\": \"OLDCLEARKEY\"}");
  WalletState state = load();
  ASSERT_TRUE(state.registry.explorer_api_key);
  EXPECT_EQ(state.registry.explorer_api_key->view(), "OLDCLEARKEY");
  EXPECT_TRUE(cmd_wallet_status(state).has_explorer_key);
  ASSERT_TRUE(save_registry(state).has_value());
  EXPECT_EQ(registry_text().find("OLDCLEARKEY"), std::string::npos);

  struct Case {
    const char* given;
    std::optional<std::string> kept;
  };
  for (const Case& c : {Case{"  SECRET123\t", "SECRET123"}, Case{"   ", std::nullopt}, Case{"", std::nullopt}}) {
    ASSERT_TRUE(set_explorer_key(state, SecretBytes(std::string_view(c.given))).has_value());
    WalletState reread = load();
    const SecretBytes* key = explorer_key(reread);
    EXPECT_EQ(key ? std::optional<std::string>(std::string(key->view())) : std::nullopt, c.kept);
    EXPECT_EQ(registry_text().find("SECRET123"), std::string::npos);
    EXPECT_EQ(registry_text().find("\"explorer_api_key\": null") != std::string::npos, !c.kept);
  }
  // A stored key that cannot be opened is no key to use, but it stays stored: saves keep it, and
  // a later use tries it again, saying why only once.
  write_registry_text("{\"explorer_api_key\": \"sealed:zz\", \"auto_lock_minutes\": 9}");
  WalletState foreign = load();
  EXPECT_EQ(foreign.registry.auto_lock_minutes, 9u);
  EXPECT_TRUE(cmd_wallet_status(foreign).has_explorer_key);
  {
    vz::testing::LogCapture log;
    for (int use = 0; use < 3; ++use) EXPECT_EQ(explorer_key(foreign), nullptr);
    const std::string text = log.text();
    const size_t first = text.find("cannot be opened now");
    EXPECT_NE(first, std::string::npos) << text;
    EXPECT_EQ(text.find("cannot be opened now", first + 1), std::string::npos) << text;
  }
  ASSERT_TRUE(set_auto_lock(foreign, 8).has_value());
  EXPECT_NE(registry_text().find("\"explorer_api_key\": \"sealed:zz\""), std::string::npos) << registry_text();
  // An empty stored key reads as no key in the status.
  write_registry_text("{\"explorer_api_key\": \"\"}");
  WalletState empty_key = load();
  EXPECT_FALSE(cmd_wallet_status(empty_key).has_explorer_key);
}

TEST_F(VaultTest, StartUpLeavesTheExplorerKeySealedUntilItIsNeeded) {
  write_registry_text("{\"explorer_api_key\": \"sealed:4b4559\"}");
  int opened = 0;
  Protection counting = testing::fake_protection();
  counting.open = [&opened, open = counting.open](std::string_view stored) {
    ++opened;
    return open(stored);
  };
  bool sealing_works = true;
  counting.seal = [&sealing_works, seal = counting.seal](std::string_view clear) -> std::expected<std::string, std::string> {
    if (!sealing_works) return std::unexpected("the keyring is locked");
    return seal(clear);
  };
  WalletState state = load_wallet_state(folder(), counting);
  EXPECT_EQ(opened, 0);
  EXPECT_TRUE(cmd_wallet_status(state).has_explorer_key);
  // Saving writes the stored form back as it stands, without opening or sealing anything.
  sealing_works = false;
  ASSERT_TRUE(set_auto_lock(state, 3).has_value());
  EXPECT_EQ(opened, 0);
  EXPECT_NE(registry_text().find("\"explorer_api_key\": \"sealed:4b4559\""), std::string::npos);
  // The first use opens it once.
  ASSERT_NE(explorer_key(state), nullptr);
  EXPECT_EQ(explorer_key(state)->view(), "KEY");
  EXPECT_EQ(opened, 1);
  // A key set while sealing fails is answered as the save's error and never written in clear.
  EXPECT_FALSE(set_explorer_key(state, SecretBytes(std::string_view("NEWKEY"))).has_value());
  EXPECT_EQ(registry_text().find("NEWKEY"), std::string::npos);
  sealing_works = true;
  ASSERT_TRUE(set_auto_lock(state, 4).has_value());
  EXPECT_NE(registry_text().find(testing::fake_protection().seal("NEWKEY").value()), std::string::npos);
}

// Files in the registry's place that are no registry to read: each is refused at once without
// being read, the vault starts empty, and the first save keeps the file aside.
TEST_F(VaultTest, ARegistryThatIsNoReadableFileIsSetAsideUnread) {
  struct rusage before{};
  ::getrusage(RUSAGE_SELF, &before);
  const std::vector<std::function<void()>> makers = {
      [&] { ASSERT_EQ(::mkfifo(registry_file().c_str(), 0600), 0); },
      [&] {  // 2 GiB, sparse: nothing of it is on disk
        const int fd = ::open(registry_file().c_str(), O_WRONLY | O_CREAT, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, off_t{2} << 30), 0);
        ::close(fd);
      },
      [&] { std::filesystem::create_symlink("/dev/zero", registry_file()); },
  };
  for (size_t i = 0; i < makers.size(); ++i) {
    SetUp();
    std::filesystem::create_directories(base());
    makers[i]();
    WalletState state = load();
    EXPECT_TRUE(state.unreadable_registry) << i;
    EXPECT_TRUE(state.registry.wallets.empty()) << i;
    ASSERT_TRUE(save_registry(state).has_value()) << i;
    EXPECT_EQ(registry_text(), kDefaultRegistry) << i;
    size_t aside = 0;
    for (const auto& entry : std::filesystem::directory_iterator(base()))
      aside += entry.path().filename().string().starts_with("wallets.json.unreadable-");
    EXPECT_EQ(aside, 1u) << i;
    TearDown();
  }
  struct rusage after{};
  ::getrusage(RUSAGE_SELF, &after);
  EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 64 * 1024) << "peak memory grew by " << after.ru_maxrss - before.ru_maxrss << " KiB";
}

// The program never writes a registry that it would refuse to read back.
TEST_F(VaultTest, ARegistryPastTheReadCapIsNeitherReadNorWritten) {
  write_registry_text("{\"active_network\": \"polygon\"}" + std::string(kRegistryFileCap, ' '));
  WalletState state = load();
  EXPECT_TRUE(state.unreadable_registry);
  EXPECT_EQ(state.registry.active_network, "amoy");
  ASSERT_TRUE(save_registry(state).has_value());
  const std::string saved = registry_text();
  state.registry.address_book.push_back({"c-1", std::string(kRegistryFileCap, 'n'), "0xB"});
  const auto refused = save_registry(state);
  ASSERT_FALSE(refused.has_value());
  EXPECT_NE(refused.error().find("MiB"), std::string::npos) << refused.error();
  EXPECT_EQ(registry_text(), saved);
}

std::map<std::string, std::string> keystore_files(const std::filesystem::path& dir) {
  std::map<std::string, std::string> files;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    files[e.path().filename().string()] = files::read_regular_file(e.path(), size_t{1} << 20).value();
  return files;
}

// A registry that start-up could not read names wallets whose keys live only in their keystores:
// saves and restarts never touch them, and the kept-aside file brings the wallets back.
TEST_F(VaultTest, KeystoresOfAnUnreadableRegistrySurviveSavesAndRestarts) {
  WalletState first = load();
  add_wallet(first, 1, "old-password");
  add_wallet(first, 2, "old-password");
  const std::filesystem::path dir = keystore_path(folder(), "x").value().parent_path();
  // Written long ago, as the keys of a vault in use are.
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    const struct timespec old[2] = {{std::time(nullptr) - 86400, 0}, {std::time(nullptr) - 86400, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, e.path().c_str(), old, 0), 0);
  }
  const auto keystores = keystore_files(dir);
  // An editor saved the registry with a byte-order mark: the strict reader refuses it.
  const std::string registry = registry_text();
  write_registry_text("\xEF\xBB\xBF" + registry);

  WalletState second = load();
  ASSERT_TRUE(second.unreadable_registry);
  ASSERT_TRUE(create_wallet(second, "new", SecretBytes(std::string_view("new-password"))).has_value());
  WalletState third = load();
  ASSERT_FALSE(third.unreadable_registry);
  ASSERT_EQ(third.registry.wallets.size(), 1u);
  auto now = keystore_files(dir);
  now.erase(third.registry.wallets[0].id + ".keystore");
  EXPECT_EQ(now, keystores);

  // The user puts the kept file back, mark removed: the old wallets unlock.
  std::filesystem::path aside;
  for (const auto& e : std::filesystem::directory_iterator(base()))
    if (e.path().filename().string().starts_with("wallets.json.unreadable-")) aside = e.path();
  ASSERT_EQ(files::read_regular_file(aside, size_t{1} << 20).value(), "\xEF\xBB\xBF" + registry);
  std::filesystem::remove(aside);
  write_registry_text(registry);
  WalletState restored = load();
  ASSERT_TRUE(unlock_vault(restored, bytes_of_text("old-password")).has_value());
  EXPECT_EQ(restored.keys.size(), 2u);
}

// A change that would make the registry larger than is read back is refused before it is made:
// nothing is written, no keystore is left, the state is as it was, and the next save works.
TEST_F(VaultTest, AChangePastTheReadCapIsRefusedBeforeItIsMade) {
  const std::string huge(kRegistryFileCap + kRegistryFileCap / 16, 'n');  // 8.5 MiB
  const std::string refusal = "the registry would be larger than 8 MiB, more than is read back";
  WalletState state = load();
  const WalletMeta wallet = add_wallet(state, 1, "password1");
  ASSERT_TRUE(unlock_vault(state, bytes_of_text("password1")).has_value());
  const std::string key = std::string(63, '0') + "7";
  const std::vector<std::pair<const char*, std::function<std::string()>>> changes = {
      {"create", [&] { return error_of(create_wallet(state, huge, std::nullopt)); }},
      {"import", [&] { return error_of(import_private_key(state, huge, SecretBytes(std::string_view(key)), std::nullopt)); }},
      {"rename", [&] { return error_of(rename_wallet(state, wallet.id, huge)); }},
      {"contact", [&] { return error_of(add_contact(state, huge, "0x52908400098527886E0F7030069857D2E4169EE7")); }},
      {"explorer key", [&] { return error_of(set_explorer_key(state, SecretBytes(std::string_view(huge)))); }},
  };
  for (const auto& [what, change] : changes) {
    const std::string before = registry_text();
    const auto keystores = keystore_files(keystore_path(folder(), "x").value().parent_path());
    EXPECT_EQ(change(), refusal) << what;
    EXPECT_EQ(registry_text(), before) << what;
    EXPECT_EQ(keystore_files(keystore_path(folder(), "x").value().parent_path()), keystores) << what;
    const WalletStatus status = cmd_wallet_status(state);
    EXPECT_EQ(status.wallets.size(), 1u) << what;
    EXPECT_EQ(status.wallets[0].name, wallet.name) << what;
    EXPECT_FALSE(status.has_explorer_key) << what;
    EXPECT_TRUE(state.registry.address_book.empty()) << what;
    ASSERT_TRUE(set_auto_lock(state, 9).has_value()) << what;
  }
  // The cap is the measure, to the byte: a registry of exactly 8 MiB is written and read back.
  ASSERT_TRUE(rename_wallet(state, wallet.id, "n").has_value());
  const std::string fitting(kRegistryFileCap - registry_text().size() + 1, 'n');
  EXPECT_EQ(error_of(rename_wallet(state, wallet.id, fitting + "n")), refusal);
  ASSERT_TRUE(rename_wallet(state, wallet.id, fitting).has_value());
  EXPECT_EQ(registry_text().size(), kRegistryFileCap);
  EXPECT_EQ(load().registry.wallets[0].name, fitting);
}

// Something other than a file of ours at "wallets.json.tmp" fails the save at once with the
// system's text, touches nothing it points at, and the change is written once it is gone.
// Whatever is planted at the registry's temporary name is unlinked, never opened: a FIFO cannot
// hold the save, and no link, soft or hard, gets the registry written into the file it leads to.
TEST_F(VaultTest, WhatHoldsTheTemporaryNameNeverTakesTheRegistry) {
  std::filesystem::path temp, target;
  const struct {
    const char* what;
    std::function<void()> make;
  } cases[] = {
      {"a FIFO", [&] { ASSERT_EQ(::mkfifo(temp.c_str(), 0600), 0); }},
      {"a symbolic link", [&] { std::filesystem::create_symlink(target, temp); }},
      {"a hard link", [&] { std::filesystem::create_hard_link(target, temp); }},
  };
  for (const auto& c : cases) {
    SetUp();
    WalletState state = load();
    temp = base() / "wallets.json.tmp";
    target = home / "elsewhere.txt";
    ASSERT_TRUE(vz::testing::write_file(target, "not the registry").has_value());
    std::filesystem::create_directories(base());
    c.make();
    // Run aside, so that a writer stuck on the FIFO fails the test instead of hanging it.
    auto saved = std::async(std::launch::async, [&] { return set_auto_lock(state, 42); });
    if (saved.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
      const int reader = ::open(temp.c_str(), O_RDONLY | O_NONBLOCK);  // lets the writer go
      saved.wait();
      ::close(reader);
      FAIL() << c.what << ": the save waited on it";
    }
    EXPECT_EQ(error_of(saved.get()), "") << c.what;
    EXPECT_EQ(files::read_regular_file(target, 1024).value(), "not the registry") << c.what;
    EXPECT_EQ(load().registry.auto_lock_minutes, 42u) << c.what;
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(temp))) << c.what;
    EXPECT_EQ(mode_of(registry_file()), 0600u) << c.what;
    TearDown();
  }
}

TEST_F(VaultTest, FailedRenameKeepsTheOldRegistryAndTheChange) {
  WalletState state = load();
  ASSERT_TRUE(save_registry(state).has_value());
  // A non-empty folder in the registry's place makes the rename fail.
  std::filesystem::remove(registry_file());
  std::filesystem::create_directories(registry_file() / "blocker");
  const auto failed = set_auto_lock(state, 42);
  ASSERT_FALSE(failed.has_value());
  EXPECT_TRUE(failed.error().ends_with(")")) << failed.error();
  EXPECT_NE(failed.error().find("(os error "), std::string::npos);
  EXPECT_NE(files::read_regular_file(base() / "wallets.json.tmp", size_t{1} << 32).value().find("\"auto_lock_minutes\": 42"), std::string::npos);
  EXPECT_EQ(cmd_wallet_status(state).auto_lock_minutes, 42u);
}

TEST_F(VaultTest, ManagingWallets) {
  WalletState state = load();
  const WalletMeta a = add_wallet(state, 1, "password1");
  const WalletMeta b = add_wallet(state, 2, "password1");
  const WalletMeta c = add_wallet(state, 3, "password1");
  EXPECT_EQ(set_active_wallet(state, " " + b.id).error(), "NO_SUCH_WALLET");
  EXPECT_EQ(set_active_wallet(state, "WALLET-2").error(), "NO_SUCH_WALLET");
  EXPECT_EQ(rename_wallet(state, "nope", "x").error(), "NO_SUCH_WALLET");
  ASSERT_TRUE(set_active_wallet(state, b.id).has_value());
  ASSERT_TRUE(rename_wallet(state, c.id, "  Savings \u00a0").has_value());
  ASSERT_TRUE(rename_wallet(state, a.id, "   ").has_value());
  WalletState reread = load();
  EXPECT_EQ(reread.registry.active_id, b.id);
  EXPECT_EQ(reread.registry.wallets[2].name, "Savings");
  EXPECT_EQ(reread.registry.wallets[0].name, "");

  ASSERT_TRUE(unlock_vault(state, bytes_of_text("password1")).has_value());
  // Removing the active wallet makes the first remaining one active; its key and file go.
  ASSERT_TRUE(remove_wallet(state, b.id).has_value());
  EXPECT_FALSE(std::filesystem::exists(keystore_path(folder(), b.id).value()));
  EXPECT_FALSE(state.keys.contains(b.id));
  EXPECT_EQ(state.registry.active_id, a.id);
  // Removing one that is not active leaves the active one; an unknown id changes nothing.
  ASSERT_TRUE(remove_wallet(state, c.id).has_value());
  ASSERT_TRUE(remove_wallet(state, "unknown").has_value());
  EXPECT_EQ(state.registry.active_id, a.id);
  ASSERT_TRUE(remove_wallet(state, a.id).has_value());
  const WalletStatus status = cmd_wallet_status(state);
  EXPECT_FALSE(status.initialized);
  EXPECT_TRUE(status.unlocked);
  EXPECT_TRUE(status.wallets.empty());
  EXPECT_EQ(load().registry.active_id, std::nullopt);
}

// A removal cut short at any step: afterwards the vault on disk unlocks with its password, every
// wallet its registry names has its keystore, and a wallet whose removal is on disk has none.
TEST_F(VaultTest, ARemovalCutShortLeavesTheVaultWholeAndNoKeyOfTheRemovedWallet) {
  const auto record = [&] { return base() / "wallets" / "removed.json"; };
  const auto whole_after_restart = [&](const std::string& when, const WalletMeta& removed, size_t wallets) {
    WalletState restarted = load();
    EXPECT_EQ(error_of(unlock_vault(restarted, bytes_of_text("password1"))), "") << when;
    EXPECT_EQ(restarted.registry.wallets.size(), wallets) << when;
    bool named = false;
    for (const WalletMeta& w : restarted.registry.wallets) {
      EXPECT_TRUE(std::filesystem::exists(keystore_path(folder(), w.id).value())) << when << ": " << w.id;
      named = named || w.id == removed.id;
    }
    EXPECT_EQ(std::filesystem::exists(keystore_path(folder(), removed.id).value()), named)
        << when << ": the removed wallet's keystore";
    EXPECT_FALSE(std::filesystem::exists(record())) << when << ": the record of removals";
  };
  const auto temporary = [&] { return base() / "wallets.json.tmp"; };
  const auto keystore = [&](const WalletMeta& w) { return keystore_path(folder(), w.id).value(); };
  const struct {
    const char* what;
    std::function<void(const WalletMeta& removed)> break_it;
    std::string answer;
    // Run on the state that made the removal, before the restart; the second wallet at hand.
    std::function<void(WalletState&, const WalletMeta& removed, const WalletMeta& other)> then;
    size_t wallets_after;
  } cases[] = {
      {"a failed save, then a rename",
       [&](const WalletMeta&) { std::filesystem::create_directories(temporary() / "x"); },
       files::os_error_text(EISDIR),
       [&](WalletState& state, const WalletMeta& removed, const WalletMeta& other) {
         EXPECT_TRUE(std::filesystem::exists(keystore(removed))) << "the registry on disk still names it";
         std::filesystem::remove_all(temporary());
         EXPECT_EQ(error_of(rename_wallet(state, other.id, "Kept")), "");
         EXPECT_FALSE(std::filesystem::exists(keystore(removed))) << "the rename wrote the removal";
       },
       1},
      {"a failed save, then a restart",
       [&](const WalletMeta&) { std::filesystem::create_directories(temporary() / "x"); },
       files::os_error_text(EISDIR),
       [&](WalletState&, const WalletMeta&, const WalletMeta&) { std::filesystem::remove_all(temporary()); }, 2},
      {"two failed saves, then a rename",
       [&](const WalletMeta&) { std::filesystem::create_directories(temporary() / "x"); },
       files::os_error_text(EISDIR),
       [&](WalletState& state, const WalletMeta& removed, const WalletMeta& other) {
         EXPECT_EQ(error_of(set_auto_lock(state, 7)), files::os_error_text(EISDIR));
         EXPECT_TRUE(std::filesystem::exists(keystore(removed)));
         std::filesystem::remove_all(temporary());
         EXPECT_EQ(error_of(rename_wallet(state, other.id, "Kept")), "");
       },
       1},
      {"a keystore that cannot be deleted after the save, then a rename once it can",
       [&](const WalletMeta& removed) {
         std::filesystem::remove(keystore(removed));
         std::filesystem::create_directories(keystore(removed) / "x");
       },
       files::os_error_text(EISDIR),
       [&](WalletState& state, const WalletMeta& removed, const WalletMeta& other) {
         std::filesystem::remove_all(keystore(removed));
         ASSERT_TRUE(vz::testing::write_file(keystore(removed), "a keystore").has_value());
         EXPECT_EQ(error_of(rename_wallet(state, other.id, "Kept")), "");
       },
       1},
  };
  for (const auto& c : cases) {
    SetUp();
    WalletState state = load();
    const WalletMeta first = add_wallet(state, 1, "password1");
    const WalletMeta second = add_wallet(state, 2, "password1");
    c.break_it(first);
    EXPECT_EQ(error_of(remove_wallet(state, first.id)), c.answer) << c.what;
    EXPECT_EQ(cmd_wallet_status(state).wallets.size(), 1u) << c.what << ": a change is not undone";
    c.then(state, first, second);
    whole_after_restart(c.what, first, c.wallets_after);
    TearDown();
  }

  // The process dies between the saved registry and the deletion of the keystore: the next start
  // finishes the removal.
  SetUp();
  WalletState state = load();
  const WalletMeta first = add_wallet(state, 1, "password1");
  add_wallet(state, 2, "password1");
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    testing_hooks::after_removal_saved = [] { ::_exit(9); };
    (void)remove_wallet(state, first.id);
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 9) << "the hook did not run: status " << status;
  EXPECT_TRUE(std::filesystem::exists(keystore(first))) << "the death came before the deletion";
  whole_after_restart("after a death between the steps", first, 1);
  TearDown();
}

// A keystore goes only through its own removal: one that no registry names stays, and a record of
// removals beside a registry that cannot be read deletes nothing.
TEST_F(VaultTest, AKeystoreNobodyRemovedIsNeverDeleted) {
  WalletState state = load();
  const WalletMeta first = add_wallet(state, 1, "password1");
  const WalletMeta second = add_wallet(state, 2, "password1");
  const auto stray = base() / "wallets" / "stray.keystore";
  ASSERT_TRUE(vz::testing::write_file(stray, "the only copy of a key").has_value());
  ASSERT_TRUE(remove_wallet(state, second.id).has_value());
  ASSERT_TRUE(rename_wallet(state, first.id, "x").has_value());
  (void)load();
  EXPECT_TRUE(std::filesystem::exists(stray));

  ASSERT_TRUE(vz::testing::write_file(base() / "wallets" / "removed.json", "[\"wallet-1\", \"stray\"]").has_value());
  write_registry_text("not json");
  WalletState unreadable = load();
  EXPECT_TRUE(std::filesystem::exists(keystore_path(folder(), first.id).value()));
  EXPECT_TRUE(std::filesystem::exists(stray));
  // The next save keeps the unreadable file aside and drops the record, still deleting nothing.
  ASSERT_TRUE(save_registry(unreadable).has_value());
  EXPECT_FALSE(std::filesystem::exists(base() / "wallets" / "removed.json"));
  EXPECT_TRUE(std::filesystem::exists(keystore_path(folder(), first.id).value()));
  EXPECT_TRUE(std::filesystem::exists(stray));
}

// A data folder the user made read-only (chmod -R a-w): it stays so, the vault reads and unlocks,
// and every change answers the system's text with nothing changed on disk.
TEST_F(VaultTest, ADataFolderMadeReadOnlyStaysSoAndRefusesChanges) {
  WalletState state = load();
  const WalletMeta a = add_wallet(state, 1, "password1");
  const WalletMeta b = add_wallet(state, 2, "password1");
  const std::string before = registry_text();
  const auto wallets = base() / "wallets";
  for (const WalletMeta& w : {a, b}) ASSERT_EQ(::chmod(keystore_path(folder(), w.id).value().c_str(), 0400), 0);
  ASSERT_EQ(::chmod(registry_file().c_str(), 0400), 0);
  ASSERT_EQ(::chmod(wallets.c_str(), 0500), 0);
  ASSERT_EQ(::chmod(base().c_str(), 0500), 0);
  const auto answer = vz::testing::as_plain_user(home, [&]() -> std::string {
    std::string seen;
    WalletState ro = load();
    if (ro.registry.wallets.size() != 2) seen += "wallets read: " + std::to_string(ro.registry.wallets.size()) + "; ";
    if (auto unlocked = unlock_vault(ro, bytes_of_text("password1")); !unlocked) seen += "unlock: " + unlocked.error() + "; ";
    const std::string refused = files::os_error_text(EACCES);
    const std::pair<const char*, std::expected<void, std::string>> changes[] = {
        {"set active", set_active_wallet(ro, b.id)},
        {"rename", rename_wallet(ro, a.id, "x")},
        {"remove", remove_wallet(ro, a.id)},
        {"auto-lock", set_auto_lock(ro, 9)},
        {"contact", add_contact(ro, "Ann", "0x52908400098527886E0F7030069857D2E4169EE7")},
    };
    for (const auto& [what, result] : changes)
      if (error_of(result) != refused) seen += std::string(what) + " answered \"" + error_of(result) + "\"; ";
    return seen;
  });
  if (!answer) GTEST_SKIP() << "no user without privileges can be had here";
  EXPECT_EQ(*answer, "");
  EXPECT_EQ(mode_of(base()), 0500u);
  EXPECT_EQ(mode_of(wallets), 0500u);
  EXPECT_EQ(registry_text(), before);
  for (const WalletMeta& w : {a, b}) EXPECT_TRUE(std::filesystem::exists(keystore_path(folder(), w.id).value())) << w.id;
  EXPECT_FALSE(std::filesystem::exists(base() / "wallets.json.tmp"));

  // Only the keystores' folder read-only: a removal is saved but its keystore cannot go (the
  // system's text says why), and the changes after it are saved all the same.
  ASSERT_EQ(::chmod(base().c_str(), 0700), 0);
  ASSERT_EQ(::chmod(registry_file().c_str(), 0600), 0);
  const auto kept = vz::testing::as_plain_user(home, [&]() -> std::string {
    std::string seen;
    WalletState rw = load();
    if (auto removed = remove_wallet(rw, a.id); error_of(removed) != files::os_error_text(EACCES))
      seen += "remove answered \"" + error_of(removed) + "\"; ";
    if (auto renamed = rename_wallet(rw, b.id, "Kept"); !renamed) seen += "rename answered \"" + renamed.error() + "\"; ";
    return seen;
  });
  ASSERT_TRUE(kept.has_value());
  EXPECT_EQ(*kept, "");
  WalletState after = load();
  ASSERT_EQ(after.registry.wallets.size(), 1u);
  EXPECT_EQ(after.registry.wallets[0].name, "Kept");
  EXPECT_EQ(mode_of(wallets), 0500u);
  ASSERT_EQ(::chmod(wallets.c_str(), 0700), 0);
}

// A home on a read-only medium: the vault reads its wallets and unlocks, every change answers the
// system's text, and nothing on disk is lost.
TEST_F(VaultTest, AReadOnlyDataFolderReadsAndUnlocksAndRefusesChanges) {
  WalletState state = load();
  const WalletMeta a = add_wallet(state, 1, "password1");
  const WalletMeta b = add_wallet(state, 2, "password1");
  const std::string before = registry_text();
  const auto answer = vz::testing::on_read_only_mount(home, [&]() -> std::string {
    std::string seen;
    WalletState ro = load();
    if (ro.registry.wallets.size() != 2) seen += "wallets read: " + std::to_string(ro.registry.wallets.size()) + "; ";
    if (auto unlocked = unlock_vault(ro, bytes_of_text("password1")); !unlocked) seen += "unlock: " + unlocked.error() + "; ";
    const std::string refused = files::os_error_text(EROFS);
    const std::pair<const char*, std::expected<void, std::string>> changes[] = {
        {"set active", set_active_wallet(ro, b.id)},
        {"rename", rename_wallet(ro, a.id, "x")},
        {"remove", remove_wallet(ro, a.id)},
        {"auto-lock", set_auto_lock(ro, 9)},
    };
    for (const auto& [what, result] : changes)
      if (error_of(result) != refused) seen += std::string(what) + " answered \"" + error_of(result) + "\"; ";
    return seen;
  });
  if (!answer) GTEST_SKIP() << "no read-only mount can be made here";
  EXPECT_EQ(*answer, "");
  EXPECT_EQ(registry_text(), before);
  for (const WalletMeta& w : {a, b}) EXPECT_TRUE(std::filesystem::exists(keystore_path(folder(), w.id).value())) << w.id;
}

TEST_F(VaultTest, IdsThatNameNoFileDeleteNothing) {
  WalletState state = load();
  std::filesystem::create_directories(base() / "wallets");
  const auto outside = base() / "victim.keystore";
  ASSERT_TRUE(vz::testing::write_file(outside, "keep").has_value());
  ASSERT_TRUE(vz::testing::write_file(base() / "wallets" / "a.keystore", "keep").has_value());
  for (const std::string& id : std::vector<std::string>{"../victim", "..\\victim", "c:victim", std::string("a\0b", 3), "a/../../victim"}) {
    EXPECT_TRUE(remove_wallet(state, id).has_value()) << id;
    EXPECT_FALSE(keystore_path(folder(), id).has_value()) << id;
  }
  EXPECT_TRUE(std::filesystem::exists(outside));
  EXPECT_TRUE(std::filesystem::exists(base() / "wallets" / "a.keystore"));
}

TEST_F(VaultTest, Networks) {
  const NetworkSettings settings{"http://127.0.0.1:1/amoy", "http://127.0.0.1:1/polygon", "0xAbC0000000000000000000000000000000000001"};
  EXPECT_EQ(to_compact(Json(cmd_wallet_networks(settings))),
            R"([{"key":"amoy","name":"Polygon Amoy","chain_id":80002,"rpc":"http://127.0.0.1:1/amoy",)"
            R"("explorer":"https://amoy.polygonscan.com","native_symbol":"POL","wexa_token":"0xAbC0000000000000000000000000000000000001","testnet":true},)"
            R"({"key":"polygon","name":"Polygon","chain_id":137,"rpc":"http://127.0.0.1:1/polygon",)"
            R"("explorer":"https://polygonscan.com","native_symbol":"POL","wexa_token":null,"testnet":false}])");
  WalletState state = load();
  for (const char* key : {"Polygon", " amoy", "", "mainnet"}) EXPECT_EQ(set_network(state, key).error(), "NO_SUCH_NETWORK") << key;
  EXPECT_FALSE(std::filesystem::exists(registry_file()));
  ASSERT_TRUE(set_network(state, "polygon").has_value());  // locked and empty: accepted
  EXPECT_EQ(load().registry.active_network, "polygon");
  EXPECT_EQ(active_network(state.registry, settings).chain_id, 137u);
  state.registry.active_network = "mainnet";
  EXPECT_EQ(active_network(state.registry, settings).key, "amoy");
  EXPECT_EQ(cmd_wallet_status(state).active_network, "mainnet");
}

}  // namespace
}  // namespace vz::wallet

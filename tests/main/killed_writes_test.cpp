// A process killed at random moments while it writes every kind of file the program writes (its
// window state, keystores, clips, containers and backups) leaves no temporary file anywhere, and
// every file it had finished is there, whole; a restart finds nothing to clean up.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "../common/child_check.hpp"
#include "common/files.hpp"
#include "convert/clip.hpp"
#include "convert/containers.hpp"
#include "convert/seal.hpp"
#include "shell/window_state.hpp"
#include "wallet/backup/backup.hpp"
#include "wallet/crypto/keystore.hpp"

namespace vz {
namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }
std::vector<uint8_t> secret_of(uint32_t n) {
  std::vector<uint8_t> secret(32, 0x22);
  secret[30] = static_cast<uint8_t>(n >> 8);
  secret[31] = static_cast<uint8_t>(n);
  return secret;
}

// The file round `n` writes, under `root`: the window state is one file replaced each time, every
// other output gets a name of its own, each in its own folder.
fs::path output_of(const fs::path& root, uint32_t n) {
  switch (n % 5) {
    case 0: return root / "state" / shell::kWindowStateFile;
    case 1: return root / "wallets" / ("w" + std::to_string(n) + ".json");
    case 2: return root / "clips" / ("clip" + std::to_string(n) + ".wav");
    case 3: return root / "containers" / ("box" + std::to_string(n) + ".wxk");
    default: return root / "backups" / ("wallet" + std::to_string(n) + ".zovezada");
  }
}

std::expected<void, std::string> write_round(const fs::path& root, uint32_t n) {
  const fs::path out = output_of(root, n);
  switch (n % 5) {
    case 0: return shell::save_window_states(out, {{"main", {.width = static_cast<int>(n) + 100, .height = 300}}});
    case 1: return wallet::write_keystore(out, secret_of(n), bytes_of("kill-pass"));
    case 2: {
      auto clip = convert::WavWriter::create(out.string(), 2, 44100);
      if (!clip) return std::unexpected(clip.error());
      const std::vector<float> second(88200, 0.25f);
      for (int s = 0; s < 3; ++s) {
        if (auto written = clip->write(second); !written) return written;
      }
      return clip->commit();
    }
    case 3: {
      convert::SealingWriter sealer(out.string(), "mp3", zaduzored::OpenAccess{}, true, /*user_output=*/true);
      const std::string payload(3 * convert::kChunkSize + 17, static_cast<char>(n));
      for (int s = 0; s < 4; ++s) {
        if (auto sealed = sealer.write(payload); !sealed) return sealed;
      }
      return sealer.finish({});
    }
    default: {
      std::vector<wallet::BackupWallet> wallets;
      wallets.push_back({"W", "privkey", SecretBytes(std::string(62, '0') + "0f")});
      auto bytes = wallet::write_backup(wallets, bytes_of("backup-pass"), "2025-01-02T03:04:05+00:00");
      if (!bytes) return std::unexpected(bytes.error());
      // As the export writes the file the user chose.
      return files::atomic_write(out, {reinterpret_cast<const char*>(bytes->data()), bytes->size()},
                                 {.private_mode = true, .follow_link = true});
    }
  }
}

// Writes round after round from `first`, and after each finished file tells `progress` its round.
// Never returns.
[[noreturn]] void keep_writing(const fs::path& root, uint32_t first, int progress) {
  for (uint32_t n = first;; ++n) {
    if (auto written = write_round(root, n); !written) {
      std::fprintf(stderr, "round %u: %s\n", n, written.error().c_str());
      _exit(3);
    }
    if (::write(progress, &n, sizeof n) != sizeof n) _exit(4);
  }
}

// Every file under `root` that no finished write named: temporary files, or anything else.
std::vector<std::string> strays(const fs::path& root, const std::map<fs::path, uintmax_t>& finished,
                                const fs::path& in_flight) {
  std::vector<std::string> found;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (entry.is_directory()) continue;
    if (finished.contains(entry.path()) || entry.path() == in_flight) continue;
    found.push_back(fs::relative(entry.path(), root).string());
  }
  return found;
}

TEST(KilledWrites, NoWriterLeavesATemporaryFileAndNoFinishedFileIsLost) {
  std::string made = (fs::temp_directory_path() / "vz-killed-XXXXXX").string();
  ASSERT_NE(::mkdtemp(made.data()), nullptr);
  const fs::path root = made;
  for (const char* folder : {"state", "wallets", "clips", "containers", "backups"}) fs::create_directory(root / folder);

  std::mt19937 random(std::random_device{}());
  std::map<fs::path, uintmax_t> finished;  // every file a write finished, and its size then
  uint32_t next = 0;
  for (int round = 0; round < 15; ++round) {
    const vz::testing::Child child = vz::testing::spawn_child([&](int progress) { keep_writing(root, next, progress); });
    ASSERT_GE(child.pid, 0);
    // One finished write, then a kill somewhere in the writes that follow.
    pollfd fd{child.output, POLLIN, 0};
    ASSERT_EQ(::poll(&fd, 1, 60'000), 1) << "the writer made no progress";
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::microseconds(std::uniform_int_distribution<int>(0, 400'000)(random));
    while (std::chrono::steady_clock::now() < deadline) ::poll(&fd, 1, 1);
    ::kill(child.pid, SIGKILL);
    int status = 0;
    ::waitpid(child.pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer ended by itself with " << WEXITSTATUS(status);
    for (uint32_t n; ::read(child.output, &n, sizeof n) == sizeof n;) {
      std::error_code ec;
      finished[output_of(root, n)] = fs::file_size(output_of(root, n), ec);
      EXPECT_FALSE(ec) << "round " << round << ": a finished file is gone: " << output_of(root, n);
      next = n + 1;
    }
    ::close(child.output);

    // The write in flight may have come to its end (the kill fell between its last step and the
    // word of it); nothing else is there. The window state, replaced each time, may keep the name
    // it took for the moment between its link and its rename: only a restart clears that.
    const fs::path in_flight = output_of(root, next);
    std::vector<std::string> left = strays(root, finished, in_flight);
    std::erase_if(left, [](const std::string& name) { return name.starts_with("state/") && name.ends_with(".vztmp"); });
    EXPECT_EQ(left, std::vector<std::string>{}) << "round " << round << ", killed in round " << next;
    if (fs::exists(in_flight) && next % 5 != 0) finished[in_flight] = fs::file_size(in_flight), ++next;
    for (const auto& [path, size] : finished) {
      if (path.parent_path().filename() == "state") continue;  // replaced since
      std::error_code ec;
      EXPECT_EQ(fs::file_size(path, ec), size) << "round " << round << ": " << path;
    }
  }

  // A restart writes the window state again: then nothing but finished files is left, and each
  // opens.
  ASSERT_TRUE(write_round(root, (next + 4) / 5 * 5));
  EXPECT_EQ(strays(root, finished, root / "state" / shell::kWindowStateFile), std::vector<std::string>{});
  size_t opened = 0;
  for (const auto& [path, size] : finished) {
    const std::string kind = path.parent_path().filename().string();
    auto text = files::read_regular_file(path, size_t{1} << 30);
    ASSERT_TRUE(text) << path;
    if (kind == "wallets") {
      EXPECT_TRUE(wallet::open_keystore(*text, bytes_of("kill-pass"))) << path;
    } else if (kind == "containers") {
      EXPECT_TRUE(convert::read_wxk_for_opening(path.string())) << path;
    } else if (kind == "clips") {
      EXPECT_EQ(text->size(), 44u + 3 * 88200 * 2) << path;
    } else if (kind == "backups") {
      EXPECT_TRUE(wallet::read_backup(bytes_of(*text), bytes_of("backup-pass"))) << path;
    }
    opened += kind != "state";
  }
  EXPECT_GT(opened, 0u) << "no write finished at all";
  fs::remove_all(root);
}

}  // namespace
}  // namespace vz

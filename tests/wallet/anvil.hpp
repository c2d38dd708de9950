#pragma once
// A local Ethereum node for the chain tests: anvil (installed by scripts/install-deps) on a free
// loopback port with the test network's chain id, mining each transaction at once. Its first
// account is funded and unlocked, so the tests pay and deploy through eth_sendTransaction.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "../common/silent_peer.hpp"
#include "common/hex.hpp"
#include "wallet/chain/rpc.hpp"

extern char** environ;

namespace vz::wallet::testing {

inline const std::filesystem::path kAnvil =
    std::filesystem::path(VEVOZODID_SOURCE_DIR) / "tests/wallet/chain/node_modules/@foundry-rs/anvil-linux-amd64/bin/anvil";
inline const std::string kFunder = "0xf39fd6e51aad88f6f4ce6ab8827279cfffb92266";

class Anvil {
 public:
  Anvil() {
    // A port the kernel just handed out and took back; anvil binds it a moment later.
    const vz::testing::Listener probe = vz::testing::listen_on_loopback(1);
    port_ = probe.port;
    ::close(probe.fd);
    const std::string port = std::to_string(port_);
    const char* argv[] = {kAnvil.c_str(), "--host", "127.0.0.1", "--port", port.c_str(), "--chain-id", "80002", "--silent", nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    if (posix_spawn(&pid_, kAnvil.c_str(), &actions, nullptr, const_cast<char**>(argv), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~Anvil() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  Anvil(const Anvil&) = delete;
  Anvil& operator=(const Anvil&) = delete;

  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }

  // Waits until the node answers, as long as a loaded machine may need.
  bool ready() const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
      if (pid_ <= 0 || ::waitpid(pid_, nullptr, WNOHANG) == pid_) return false;
      if (rpc_call({url(), Limits{std::chrono::seconds(1), std::chrono::seconds(2)}}, "eth_chainId", RpcValue::array()))
        return true;
      std::this_thread::yield();
    }
    return false;
  }

  RpcValue call(const std::string& method, const RpcValue& params) const {
    auto result = rpc_call({url()}, method, params);
    EXPECT_TRUE(result.has_value()) << method << ": " << result.error();
    return result.value_or(RpcValue());
  }

  // Sends from the funded account and answers the mined receipt.
  RpcValue send_from_funder(RpcValue transaction) const {
    transaction["from"] = kFunder;
    const RpcValue hash = call("eth_sendTransaction", RpcValue::array({transaction}));
    return receipt(hash.is_string() ? hash.get<std::string>() : "");
  }

  RpcValue receipt(const std::string& hash) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
      RpcValue found = call("eth_getTransactionReceipt", RpcValue::array({hash}));
      if (!found.is_null()) return found;
      std::this_thread::yield();
    }
    ADD_FAILURE() << "no receipt for " << hash;
    return RpcValue();
  }

  U256 balance(const std::string& address) const {
    return parse_hex_quantity(call("eth_getBalance", RpcValue::array({address, "latest"})).get<std::string>()).value();
  }

 private:
  int port_ = 0;
  pid_t pid_ = -1;
};

}  // namespace vz::wallet::testing

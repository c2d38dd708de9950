#pragma once
// Runs an ethers reference script (tests/wallet/oracle) and answers what it printed.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

namespace vz::wallet::testing {

inline const std::filesystem::path kOracleDir = std::filesystem::path(VEVOZODID_SOURCE_DIR) / "tests/wallet/oracle";

inline bool oracle_installed() { return std::filesystem::exists(kOracleDir / "node_modules/ethers"); }

// Arguments are passed as they stand; the callers' are plain words, hex and temporary paths.
inline std::optional<std::string> run_oracle(const std::string& arguments, const char* script = "keystore.mjs") {
  const std::string command = "node " + (kOracleDir / script).string() + " " + arguments;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return std::nullopt;
  std::string out;
  std::array<char, 4096> buf;
  while (size_t n = std::fread(buf.data(), 1, buf.size(), pipe)) out.append(buf.data(), n);
  if (::pclose(pipe) != 0) return std::nullopt;
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

}  // namespace vz::wallet::testing

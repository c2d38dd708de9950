#pragma once
// Checks an asset table against the folder it was packed from, with Debian's brotli and openssl
// command-line tools as the oracles.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "common/files.hpp"
#include "config/asset_table.hpp"

namespace vz::config::testing {

inline std::string run(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  char buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

inline std::string read_text(const std::filesystem::path& path) {
  auto r = vz::files::read_regular_file(path, size_t{1} << 32);
  return r ? *r : std::string("<unreadable " + path.string() + ">");
}

inline std::set<std::string> keys_of_folder(const std::filesystem::path& dist) {
  std::set<std::string> keys;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dist)) {
    if (e.is_regular_file()) keys.insert("/" + std::filesystem::relative(e.path(), dist).generic_string());
  }
  return keys;
}

// Every stored body decodes with `brotli -d` to the file under its key, and so does lookup_asset;
// every script hash equals `openssl dgst -sha256 -binary F | base64`, in key order.
inline void expect_table_matches_folder(const AssetTable& table, const std::filesystem::path& dist) {
  const std::filesystem::path tmp = std::filesystem::temp_directory_path() /
                                    ("vz-asset-oracle-" + std::to_string(::getpid()) + ".br");
  std::set<std::string> stored_keys;
  for (const AssetEntry& e : walk_assets(table)) {
    SCOPED_TRACE(std::string(e.key));
    stored_keys.insert(std::string(e.key));
    const std::string file = read_text(dist / std::string(e.key).substr(1));
    {
      std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
      out.write(reinterpret_cast<const char*>(e.body.data()), static_cast<std::streamsize>(e.body.size()));
    }
    EXPECT_EQ(run("brotli -d -c '" + tmp.string() + "'"), file);
    auto plain = lookup_asset(table, e.key);
    ASSERT_TRUE(plain.has_value());
    EXPECT_EQ(std::string(plain->begin(), plain->end()), file);
    // The stream header names a 22-bit window: bit 0 set, then 22 - 17 = 5 in the next three bits.
    ASSERT_FALSE(e.body.empty());
    EXPECT_EQ(e.body[0] & 0x0f, 0x0b);
  }
  std::filesystem::remove(tmp);
  EXPECT_EQ(stored_keys, keys_of_folder(dist));

  std::vector<std::string> expected_hashes;
  for (const std::string& key : stored_keys) {  // std::set: byte order of the keys
    if (!key.ends_with(".js")) continue;
    std::string b64 = run("openssl dgst -sha256 -binary '" + (dist / key.substr(1)).string() + "' | base64");
    while (!b64.empty() && (b64.back() == '\n' || b64.back() == '\r')) b64.pop_back();
    expected_hashes.push_back("'sha256-" + b64 + "'");
  }
  std::vector<std::string> hashes;
  for (const PolicyHash& h : table.common_hashes) {
    EXPECT_EQ(h.kind, PolicyHashKind::Script);
    EXPECT_EQ(h.source.size(), 53u);
    hashes.emplace_back(h.source);
  }
  EXPECT_EQ(hashes, expected_hashes);
}

}  // namespace vz::config::testing

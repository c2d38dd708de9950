#pragma once
// The front end's files compiled into the program: Brotli-compressed bodies under their absolute
// paths, and the policy hashes of the scripts that the shell adds to a page's content policy.
// Everything here refers to constant data of the program image; nothing is copied or cached.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "config/perfect_hash.hpp"

namespace vz::config {

enum class PolicyHashKind : uint8_t { Script = 0, Style = 1 };

// A content-policy hash source: "'sha256-" + standard Base64 of the digest + "'".
struct PolicyHash {
  PolicyHashKind kind;
  std::string_view source;
  friend bool operator==(const PolicyHash&, const PolicyHash&) = default;
};

// One stored asset: its key ("/assets/x.js") and its compressed body.
struct AssetEntry {
  std::string_view key;
  std::span<const uint8_t> body;
};

// The policy hashes of one page alone.
struct PageHashEntry {
  std::string_view key;
  std::span<const PolicyHash> hashes;
};

// An exact-match map over constant entries: `slots[perfect_hash(seed, key) % slots.size()]` is the
// index of the only entry that may hold the key (or kEmptySlot). Entries are in slot order.
template <class Entry>
struct PerfectMap {
  uint64_t seed = 0;
  std::span<const Entry> entries;
  std::span<const uint16_t> slots;

  const Entry* find(std::string_view key) const {
    if (slots.empty()) return nullptr;
    uint16_t index = slots[perfect_hash(seed, key) % slots.size()];
    if (index == kEmptySlot || index >= entries.size()) return nullptr;
    const Entry& e = entries[index];
    return e.key == key ? &e : nullptr;
  }
};

struct AssetTable {
  PerfectMap<AssetEntry> asset_entries;
  std::span<const PolicyHash> common_hashes;  // applies to every page
  PerfectMap<PageHashEntry> page_hashes;      // per page, by key
};

// The plain bytes stored under `key` (which must already be in key form), decompressed anew into
// a buffer the caller owns; none when no entry has the key or the body does not decode completely.
std::optional<std::vector<uint8_t>> lookup_asset(const AssetTable& table, std::string_view key);

// Every entry in stored order, each with its still-compressed body.
std::span<const AssetEntry> walk_assets(const AssetTable& table);

// The hashes to add to the policy of `key`: all common hashes, then the page's own when it has any.
std::vector<PolicyHash> page_policy_hashes(const AssetTable& table, std::string_view key);

// Decodes one complete Brotli stream; none on a decoder error or a stream cut short.
std::optional<std::vector<uint8_t>> brotli_decode(std::span<const uint8_t> stored);

// The shell's view of an asset source; the context record owns one.
class AssetSource {
 public:
  virtual ~AssetSource() = default;
  virtual std::optional<std::vector<uint8_t>> lookup(std::string_view key) const = 0;
  virtual std::span<const AssetEntry> entries() const = 0;
  virtual std::vector<PolicyHash> policy_hashes(std::string_view key) const = 0;
};

// An asset source over an embedded table.
class TableAssetSource final : public AssetSource {
 public:
  explicit TableAssetSource(AssetTable table) : table_(table) {}
  std::optional<std::vector<uint8_t>> lookup(std::string_view key) const override { return lookup_asset(table_, key); }
  std::span<const AssetEntry> entries() const override { return walk_assets(table_); }
  std::vector<PolicyHash> policy_hashes(std::string_view key) const override {
    return page_policy_hashes(table_, key);
  }
  const AssetTable& table() const { return table_; }

 private:
  AssetTable table_;
};

// The table built from the front end's dist/ folder (library vz_embedded_assets).
AssetTable embedded_assets();

}  // namespace vz::config

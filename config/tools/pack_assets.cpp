// Build-time tool: packs a front-end build folder into a C++ source that defines an AssetTable.
// Every file becomes one entry under "/" + its relative path, Brotli-compressed (quality 11,
// 22-bit window) and checked by decoding it again; every ".js" file, in byte order of the keys,
// gets a script hash for the content policy; every ".html" file gets an (empty) page hash list.
//
// Usage: pack_assets DIST_DIR OUTPUT.cpp FUNCTION_NAME
// FUNCTION_NAME is a qualified name inside vz::config (e.g. "embedded_assets").
#include <brotli/decode.h>
#include <brotli/encode.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "config/perfect_hash.hpp"

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

namespace {

[[noreturn]] void die(const std::string& message) {
  std::cerr << "pack_assets: " << message << "\n";
  std::exit(1);
}

Bytes read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) die("cannot read " + path.string());
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

Bytes compress(const Bytes& plain, const std::string& key) {
  Bytes out(BrotliEncoderMaxCompressedSize(plain.size()) + 64);
  size_t size = out.size();
  if (!BrotliEncoderCompress(11, 22, BROTLI_MODE_GENERIC, plain.size(), plain.data(), &size, out.data())) {
    die("compression failed for " + key);
  }
  out.resize(size);
  Bytes check(plain.size() + 1);
  size_t check_size = check.size();
  if (BrotliDecoderDecompress(out.size(), out.data(), &check_size, check.data()) != BROTLI_DECODER_RESULT_SUCCESS ||
      check_size != plain.size() || !std::equal(plain.begin(), plain.end(), check.begin())) {
    die("compressed body does not decode back for " + key);
  }
  return out;
}

std::string policy_hash(const Bytes& plain) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(plain.data(), plain.size(), digest);
  unsigned char b64[64];
  int n = EVP_EncodeBlock(b64, digest, sizeof digest);
  return "'sha256-" + std::string(reinterpret_cast<char*>(b64), n) + "'";
}

// Keys as the shell forms them: one leading "/", single "/" between segments, no "." segment.
bool is_key_form(const std::string& key) {
  if (key.size() < 2 || key[0] != '/' || key.back() == '/') return false;
  std::stringstream ss(key.substr(1));
  std::string seg;
  while (std::getline(ss, seg, '/')) {
    if (seg.empty() || seg == "." || seg == ".." || seg.find('\\') != std::string::npos) return false;
  }
  return true;
}

// Finds a seed and a slot count under which every key lands in a slot of its own. Slot counts
// grow past the key count only when no seed is found quickly.
std::pair<uint64_t, std::vector<uint16_t>> find_perfect_hash(const std::vector<std::string>& keys) {
  if (keys.size() >= vz::config::kEmptySlot) die("too many files");
  for (size_t slots = std::max<size_t>(keys.size(), 1);; ++slots) {
    for (uint64_t seed = 0; seed < 2'000'000; ++seed) {
      std::vector<uint16_t> table(slots, vz::config::kEmptySlot);
      bool ok = true;
      for (size_t i = 0; i < keys.size() && ok; ++i) {
        uint16_t& slot = table[vz::config::perfect_hash(seed, keys[i]) % slots];
        if (slot != vz::config::kEmptySlot) ok = false;
        else slot = static_cast<uint16_t>(i);
      }
      if (ok) return {seed, table};
    }
  }
}

// Orders `keys` by slot and returns the slot table that indexes the reordered list.
std::pair<uint64_t, std::vector<uint16_t>> slot_order(std::vector<std::string>& keys) {
  auto [seed, table] = find_perfect_hash(keys);
  std::vector<std::string> ordered;
  std::vector<uint16_t> slots(table.size(), vz::config::kEmptySlot);
  for (size_t s = 0; s < table.size(); ++s) {
    if (table[s] == vz::config::kEmptySlot) continue;
    slots[s] = static_cast<uint16_t>(ordered.size());
    ordered.push_back(keys[table[s]]);
  }
  keys = std::move(ordered);
  return {seed, slots};
}

std::string cxx_string(const std::string& s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') out += '\\', out += static_cast<char>(c);
    else if (c >= 0x20 && c < 0x7f) out += static_cast<char>(c);
    else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\%03o", c);
      out += buf;
    }
  }
  return out + "\"";
}

std::string slot_list(const std::vector<uint16_t>& slots) {
  std::string out;
  for (uint16_t s : slots) out += std::to_string(s) + ", ";
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) die("usage: pack_assets DIST_DIR OUTPUT.cpp FUNCTION_NAME");
  const fs::path dist = argv[1];
  const fs::path output = argv[2];
  const std::string function = argv[3];
  if (!fs::is_directory(dist)) die("no front-end build at " + dist.string());

  struct File {
    Bytes plain;
    Bytes stored;
  };
  std::map<std::string, File> files;  // by key, in byte order
  for (const auto& item : fs::recursive_directory_iterator(dist)) {
    if (item.is_directory()) continue;
    if (!item.is_regular_file()) die("not a regular file: " + item.path().string());
    std::string key = "/" + fs::relative(item.path(), dist).generic_string();
    if (!is_key_form(key)) die("file name cannot be served: " + key);
    Bytes plain = read_all(item.path());
    Bytes stored = compress(plain, key);
    files.emplace(key, File{std::move(plain), std::move(stored)});
  }
  if (files.empty()) die("the front-end build is empty: " + dist.string());

  std::vector<std::string> keys, pages;
  std::vector<std::string> script_hashes;
  for (const auto& [key, file] : files) {
    keys.push_back(key);
    if (key.ends_with(".js")) script_hashes.push_back(policy_hash(file.plain));
    if (key.ends_with(".html")) pages.push_back(key);
  }
  auto [asset_seed, asset_slots] = slot_order(keys);
  std::pair<uint64_t, std::vector<uint16_t>> page_map{0, {}};
  if (!pages.empty()) page_map = slot_order(pages);

  std::ostringstream src;
  src << "// Generated by pack_assets from the front end's build; do not edit.\n"
         "#include \"config/asset_table.hpp\"\n\n"
         "namespace vz::config {\nnamespace {\n\n";
  for (size_t i = 0; i < keys.size(); ++i) {
    const File& f = files.at(keys[i]);
    src << "// " << keys[i] << ": " << f.plain.size() << " bytes, " << f.stored.size() << " stored\n";
    src << "const uint8_t body_" << i << "[] = {";
    for (size_t b = 0; b < f.stored.size(); ++b) {
      if (b % 24 == 0) src << "\n ";
      src << ' ' << static_cast<unsigned>(f.stored[b]) << ',';
    }
    src << "\n};\n";
  }
  src << "\nconst AssetEntry entries[] = {\n";
  for (size_t i = 0; i < keys.size(); ++i) {
    src << "  {" << cxx_string(keys[i]) << ", {body_" << i << ", sizeof body_" << i << "}},\n";
  }
  src << "};\nconst uint16_t entry_slots[] = {" << slot_list(asset_slots) << "};\n\n";
  src << "constexpr PolicyHash common[] = {\n";
  for (const auto& h : script_hashes) src << "  {PolicyHashKind::Script, " << cxx_string(h) << "},\n";
  if (script_hashes.empty()) src << "  {PolicyHashKind::Script, \"\"},  // placeholder: no scripts\n";
  src << "};\n\n";
  if (!pages.empty()) {
    src << "const PageHashEntry pages[] = {\n";
    for (const auto& p : pages) src << "  {" << cxx_string(p) << ", {}},\n";
    src << "};\nconst uint16_t page_slots[] = {" << slot_list(page_map.second) << "};\n";
  }
  src << "\n}  // namespace\n\nAssetTable " << function << "() {\n  return AssetTable{\n"
      << "      {" << asset_seed << "ull, entries, entry_slots},\n"
      << "      std::span<const PolicyHash>(common, " << script_hashes.size() << "),\n";
  if (pages.empty()) src << "      {},\n";
  else src << "      {" << page_map.first << "ull, pages, page_slots},\n";
  src << "  };\n}\n\n}  // namespace vz::config\n";

  const std::string text = src.str();
  fs::create_directories(output.parent_path());
  const fs::path tmp = output.string() + ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out.flush()) die("cannot write " + tmp.string());
  }
  fs::rename(tmp, output);
  return 0;
}

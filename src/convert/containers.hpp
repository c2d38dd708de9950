#pragma once
// Reading .wxk files: the file whole, what it declares without opening it, its plaintext under one
// key, and the content key an envelope gives for a pasted signature.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/record.hpp"
#include "common/secret.hpp"
#include "zaduzored-idod/src/wxk.hpp"

namespace vz::convert {

inline constexpr std::string_view kCannotDecrypt = "cannot decrypt this file";
inline constexpr std::string_view kNotARecipient = "this wallet is not a recipient of this file";

// What a container declares, read without a key.
struct WxkInfo {
  std::string access;
  std::optional<std::string> wallet;
  std::optional<std::vector<std::string>> wallets;
  std::string codec;
  uint64_t chunk_count = 0;
  bool open = false;
  bool envelope = false;
};
VZ_RECORD(WxkInfo, access, wallet, wallets, codec, chunk_count, open, envelope)

// The decrypted content, shared as is with the audio engine.
using Plaintext = std::shared_ptr<const std::vector<uint8_t>>;

// A container is read whole; a whole album sealed losslessly fits well within this.
inline constexpr size_t kMaxContainerBytes = size_t{4} << 30;

// The bytes of a regular file of at most kMaxContainerBytes, or "read {path}: {system text}"; a
// FIFO or a device is refused at once.
std::expected<std::string, std::string> read_container_bytes(const std::string& path);

// The file read for decrypting it, or "read {path}: {system text}" or "not a valid .wxk: {decoder
// text}": its chunks' sealed texts are read from the file straight into the one buffer that
// becomes the plaintext (see PackedContainer), and the file is never held whole besides.
std::expected<zaduzored::PackedWxkFile, std::string> read_wxk_for_opening(const std::string& path);

// What the file at `path` declares, read as for opening and with its errors.
std::expected<WxkInfo, std::string> inspect_wxk_file(const std::string& path);

// Every stored chunk in order, opened with `key` in place and joined; an empty container gives
// nothing. The container is used up.
std::expected<Plaintext, std::string> decrypt_all_chunks(zaduzored::PackedContainer&& container,
                                                         zaduzored::ByteView key);

// The key of the first envelope that opens with the trimmed signature.
std::expected<SecretBytes, std::string> key_from_signature(std::span<const zaduzored::WrappedKey> recipients,
                                                          const SecretBytes& signature);

}  // namespace vz::convert

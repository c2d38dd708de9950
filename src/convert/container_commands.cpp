/*
 * Command bodies over .wxk containers: inspection, whole-plaintext decryption for playback, tag
 * reading, the signing message and public key derivation. Each opening body first reads the file
 * through read_wxk_for_opening. It then picks either the key stored in the file or one unwrapped
 * from a recipient envelope by a signature, and decrypts every chunk at once.
 */
#include "common/text.hpp"
#include "convert/commands.hpp"
#include "metadata/reader.hpp"
#include "zaduzored-idod/src/envelope.hpp"
#include "zaduzored-idod/src/labels.hpp"

namespace vz::convert {

std::expected<WxkInfo, std::string> cmd_inspect_wxk(const std::string& path) { return inspect_wxk_file(path); }

std::expected<Plaintext, std::string> playable_open_wxk(const std::string& path) {
  auto file = read_wxk_for_opening(path);
  if (!file) return std::unexpected(std::move(file).error());
  // Without a stored key the file can only be opened through a signature, so it is refused here
  // with the gated text.
  if (!file->key) return std::unexpected(std::string(kGatedPlay));
  return decrypt_all_chunks(std::move(file->container), file->key->span());
}

std::expected<Plaintext, std::string> playable_gated_wxk(const std::string& path, const SecretBytes& signature) {
  auto file = read_wxk_for_opening(path);
  if (!file) return std::unexpected(std::move(file).error());
  auto key = key_from_signature(file->recipients, signature);
  if (!key) return std::unexpected(std::move(key).error());
  return decrypt_all_chunks(std::move(file->container), key->span());
}

std::expected<metadata::TrackMetadata, std::string> cmd_wxk_metadata(const std::string& path,
                                                                      const std::optional<SecretBytes>& signature) {
  auto file = read_wxk_for_opening(path);
  if (!file) return std::unexpected(std::move(file).error());
  std::expected<Plaintext, std::string> plaintext;
  // A signature that is present but blank counts as none, so an open file still reads with its
  // stored key. A non-blank one is used even when a key is stored, and if it opens no envelope
  // that is an error, not a fallback.
  if (signature && !text::is_blank(signature->view())) {
    auto key = key_from_signature(file->recipients, *signature);
    if (!key) return std::unexpected(std::move(key).error());
    plaintext = decrypt_all_chunks(std::move(file->container), key->span());
  } else if (file->key) {
    plaintext = decrypt_all_chunks(std::move(file->container), file->key->span());
  } else {
    return std::unexpected(std::string(kGatedTags));
  }
  if (!plaintext) return std::unexpected(std::move(plaintext).error());
  const auto& bytes = **plaintext;
  return metadata::read_track_metadata_bytes({reinterpret_cast<const char*>(bytes.data()), bytes.size()}, true);
}

std::string cmd_encryption_message() { return std::string(zaduzored::labels::kSignMessage); }

std::expected<std::string, std::string> cmd_derive_pubkey(const SecretBytes& signature) {
  return zaduzored::pubkey_from_signature(signature.view());
}

}  // namespace vz::convert

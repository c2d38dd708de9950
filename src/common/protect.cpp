#include "common/protect.hpp"

#include "common/protect/keys.hpp"

namespace vz::protect {

std::expected<SecretBytes, std::string> user_key(const std::filesystem::path& data_dir, KeyPlace* place) {
  auto keys = find_keys(data_dir, /*create=*/true, /*hold_back=*/false);
  if (!keys) return std::unexpected(keys.error());
  if (place) *place = keys->place;
  return std::move(keys->seal);
}

std::expected<std::string, std::string> seal(std::string_view clear, const std::filesystem::path& data_dir) {
  auto key = user_key(data_dir);
  if (!key) return std::unexpected(key.error());
  return seal_with(key->span(), clear);
}

std::expected<SecretBytes, std::string> open(std::string_view stored, const std::filesystem::path& data_dir) {
  if (!is_sealed(stored)) return SecretBytes(stored);
  // Opening never makes a key: nothing can be sealed under one that does not exist yet.
  auto keys = find_keys(data_dir, /*create=*/false, /*hold_back=*/true);
  if (!keys) return std::unexpected(keys.error());
  auto opened = open_with(keys->seal.span(), stored);
  if (!opened && keys->also) opened = open_with(keys->also->span(), stored);
  // Sealed under a key the key file does not hold: only the keyring can open it, prompt or not.
  if (!opened && keys->held_back) {
    keys = find_keys(data_dir, /*create=*/false, /*hold_back=*/false);
    if (!keys) return std::unexpected(keys.error());
    opened = open_with(keys->seal.span(), stored);
    if (!opened && keys->also) opened = open_with(keys->also->span(), stored);
  }
  return opened;
}

}  // namespace vz::protect

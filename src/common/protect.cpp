#include "common/protect.hpp"

#include "common/protect/keys.hpp"

namespace vz::protect {

DataProtection::DataProtection(files::DataFolder folder) : state_(std::make_shared<KeyState>(std::move(folder))) {}

const files::DataFolder& DataProtection::folder() const { return state_->folder; }

std::expected<SecretBytes, std::string> DataProtection::user_key(KeyPlace* place) const {
  auto keys = find_keys(state_, /*create=*/true, /*hold_back=*/false);
  if (!keys) return std::unexpected(keys.error());
  if (place) *place = keys->place;
  return std::move(keys->seal);
}

std::expected<std::string, std::string> DataProtection::seal(std::string_view clear) const {
  auto key = user_key();
  if (!key) return std::unexpected(key.error());
  return seal_with(key->span(), clear);
}

std::expected<SecretBytes, std::string> DataProtection::open(std::string_view stored) const {
  if (!is_sealed(stored)) return SecretBytes(stored);
  // Opening never makes a key: nothing can be sealed under one that does not exist yet.
  const auto open_under = [&](const Keys& keys) {
    auto opened = open_with(keys.seal.span(), stored);
    if (!opened && keys.also) opened = open_with(keys.also->span(), stored);
    return opened;
  };
  auto keys = find_keys(state_, /*create=*/false, /*hold_back=*/true);
  if (!keys) return std::unexpected(keys.error());
  auto opened = open_under(*keys);
  // Sealed under a key the key file does not hold: only the keyring can open it, prompt or not.
  if (!opened && keys->held_back) {
    keys = find_keys(state_, /*create=*/false, /*hold_back=*/false);
    if (!keys) return std::unexpected(keys.error());
    opened = open_under(*keys);
  }
  return opened;
}

}  // namespace vz::protect

#pragma once
// Which key seals and opens: what the service said before, a dismissed prompt, the key file.
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "common/protect.hpp"

namespace vz::protect {

// The keys of this user: the one to seal under, and one more to try when opening (a key file made
// by a session without a Secret Service, while the service holds another key).
struct Keys {
  SecretBytes seal;
  std::optional<SecretBytes> also;
  KeyPlace place = KeyPlace::key_file;
  bool held_back = false;  // the key file was used without the prompt the service may need
};

// Finds the user's keys. With `create` a missing key is made: written to the key file first, then
// handed to the service, so the key file and the service never hold two different new keys.
//
// When the service does not answer in time, or its key stays locked, a key file already there is
// used, and without one nothing is made: the service may hold the key that earlier values are
// sealed under, and a second key would leave them sealed under two.
//
// With `hold_back`, a key file there and a prompt dismissed lately, the service is asked without
// any prompt: no unlock, no store.
std::expected<Keys, std::string> find_keys(const std::filesystem::path& data_dir, bool create, bool hold_back);

}  // namespace vz::protect

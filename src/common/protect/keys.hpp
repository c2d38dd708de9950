#pragma once
// Which key seals and opens: what the service said before, a dismissed prompt, the key file.
#include <atomic>
#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "common/data_folder.hpp"
#include "common/protect.hpp"
#include "common/protect/secret_service.hpp"

namespace vz::protect {

// What a DataProtection has learnt of the service. The key is reached under KeyState::lookup; the
// flags are also set by calls that answer after their caller stopped waiting.
struct ServiceMemory {
  std::optional<SecretBytes> key;           // the key the service gave or took
  std::atomic<bool> unlock_refused = false;  // an unlock prompt was dismissed: do not show another
  std::atomic<bool> store_refused = false;   // the service did not take a key: do not ask again
};

// The state of one DataProtection; the service calls hold it too, as they may answer after the
// last DataProtection is gone.
struct KeyState {
  explicit KeyState(files::DataFolder data) : folder(std::move(data)) {}
  const files::DataFolder folder;
  std::mutex lookup;  // one key look-up at a time, so two first uses never make two keys
  ServiceCalls calls;
  ServiceMemory memory;
};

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
std::expected<Keys, std::string> find_keys(const std::shared_ptr<KeyState>& state, bool create, bool hold_back);

}  // namespace vz::protect

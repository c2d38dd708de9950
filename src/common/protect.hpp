#pragma once
// Per-user data protection for values kept at rest (the streaming token, the explorer key): each
// is sealed with XChaCha20-Poly1305 under a 32-byte per-user key and stored as "vzp1:" followed by
// base64 of the nonce and the sealed bytes.
//
// The key lives in the Secret Service (libsecret) where one answers; without one it lives in the
// file "protect.key" (0600) in the per-user data folder. A new key is written to the key file
// first and then moves into the service once the service takes it; a key file left from a time
// without a Secret Service moves in the same way, so what it sealed stays readable. A key file
// whose key differs from the service's is never replaced: both keys open.
//
// Every Secret Service call has a deadline of a few seconds. When the service does not answer in
// time, or its key stays locked (an unlock prompt dismissed), a key file is used where there is
// one; without one nothing is sealed or opened and the error says why. No second key is ever made
// while the service may hold the first. A prompt left unanswered stays up, and what the user does
// there is what the next use finds; a dismissed prompt is not shown again by the same
// `DataProtection`. While a key file serves, a dismissal is also remembered in the data folder:
// opening a value then asks the service without a prompt for a day, and only sealing a new value
// (the user's own act) asks again.
//
// What is learnt of the service (its key, a dismissed prompt) and its calls belong to one
// `DataProtection` per data folder: the program makes one at start-up and hands it to everything
// that seals or opens there.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "common/data_folder.hpp"
#include "common/secret.hpp"

namespace vz::protect {

inline constexpr std::string_view kPrefix = "vzp1:";
inline constexpr std::size_t kKeyBytes = 32;
inline constexpr std::string_view kKeyringLocked = "the keyring that holds the data protection key is locked";
inline constexpr std::string_view kKeyringSilent = "the keyring did not answer in time";

enum class KeyPlace { secret_service, key_file };

struct KeyState;

// The data protection of one per-user data folder. A handle: its copies share one state, which
// lives as long as the last of them, or of the Secret Service calls still running for it.
class DataProtection {
 public:
  explicit DataProtection(files::DataFolder folder);

  // The folder it keeps its key file in.
  const files::DataFolder& folder() const;

  // The per-user key, created where it belongs on first use; `place` tells where it was found.
  std::expected<SecretBytes, std::string> user_key(KeyPlace* place = nullptr) const;

  // Seals `clear` under the per-user key.
  std::expected<std::string, std::string> seal(std::string_view clear) const;

  // Opens a stored value. A value without the prefix was written in clear text by an older version
  // and is answered as it stands, without touching the key.
  std::expected<SecretBytes, std::string> open(std::string_view stored) const;

 private:
  std::shared_ptr<KeyState> state_;
};

// True for a value in the sealed form; anything else was stored in clear text by an older version.
bool is_sealed(std::string_view stored);

// The same under a given key.
std::string seal_with(std::span<const std::uint8_t> key, std::string_view clear);
std::expected<SecretBytes, std::string> open_with(std::span<const std::uint8_t> key, std::string_view stored);

}  // namespace vz::protect

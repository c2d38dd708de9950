/*
 * Brings wallets into the vault. A fresh recovery phrase, a pasted phrase or a pasted hex key each
 * becomes a secret, which add_wallet seals into a keystore, appends to the registry, saves and
 * keeps unlocked. vault_password picks the sealing password first, so every wallet after the first
 * shares the unlocked vault's password. stage_wallet and keep_unlocked are separate so that a
 * caller can stage several wallets and save once.
 */
#include "wallet/vault/create.hpp"

#include <ctime>

#include "common/error_codes.hpp"
#include "common/hex.hpp"
#include "common/random.hpp"
#include "common/text.hpp"
#include "wallet/crypto/bip39.hpp"
#include "wallet/crypto/hd.hpp"
#include "wallet/crypto/keys.hpp"
#include "wallet/crypto/keystore.hpp"

namespace vz::wallet {

namespace {

// The floor applies only to a password given while the vault holds no wallet; it counts bytes, so
// multi-byte characters reach it with fewer characters.
constexpr size_t kMinPasswordBytes = 8;

std::string_view text_of(const SecretBytes& bytes) { return bytes.view(); }

// The key of a pasted text: trimmed, every leading "0x" dropped, 64 hex digits of a valid key.
std::expected<SecretBytes, std::string> parse_private_key(std::string_view text) {
  // Trimming comes before prefix removal, and the loop drops repeated prefixes, so " 0x0x"
  // followed by 64 digits still decodes.
  text = text::trim(text);
  while (text.starts_with("0x")) text.remove_prefix(2);
  auto key = decode_secret_key(text);
  if (!key) return std::unexpected(error_code::kInvalidPrivateKey);
  return std::move(*key);
}

// The end of every import: refuse a key the vault holds, then add it under a new id.
std::expected<std::string, std::string> add_imported(WalletState& state, std::string_view name, std::string_view kind,
                                                     const SecretBytes& secret, const SecretBytes& password) {
  // Duplicates are found by derived address, so the same key imported once as a phrase and once as
  // raw hex is refused the second time.
  if (auto unique = check_duplicate_wallet(state.registry.wallets, secret.span()); !unique)
    return std::unexpected(unique.error());
  std::string id = uuid_v4();
  if (auto added = add_wallet(state, id, name, kind, secret.span(), password); !added)
    return std::unexpected(added.error());
  return id;
}

}  // namespace

std::optional<SecretBytes> decode_secret_key(std::string_view hex_digits) {
  // Exactly twice kSecretKeyBytes digits are accepted; a text still carrying "0x" has the wrong
  // length and is refused before any digit is read.
  if (hex_digits.size() != 2 * kSecretKeyBytes) return std::nullopt;
  SecretBytes key(kSecretKeyBytes);
  for (size_t i = 0; i < kSecretKeyBytes; ++i) {
    const int high = hex::digit_value(hex_digits[2 * i]);
    const int low = hex::digit_value(hex_digits[2 * i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    key[i] = static_cast<uint8_t>(high << 4 | low);
  }
  // Well-formed hex is still checked as a key, since not every byte string of this length is a
  // valid one.
  if (!is_valid_secret_key(key.span())) return std::nullopt;
  return key;
}

SecretBytes encode_secret_key(std::span<const uint8_t> secret) {
  constexpr char kDigits[] = "0123456789abcdef";
  // Each byte gives two output characters, high nibble first, so the byte 0xA7 becomes "a7".
  SecretBytes text(secret.size() * 2);
  for (size_t i = 0; i < secret.size(); ++i) {
    text[2 * i] = static_cast<uint8_t>(kDigits[secret[i] >> 4]);
    text[2 * i + 1] = static_cast<uint8_t>(kDigits[secret[i] & 0x0f]);
  }
  return text;
}

std::string rfc3339_utc(std::chrono::system_clock::time_point time) {
  const auto since_epoch = time.time_since_epoch();
  // floor rather than truncation keeps the remainder non-negative for times before the epoch, so
  // nanos always lies between 0 and 999999999.
  const auto seconds = std::chrono::floor<std::chrono::seconds>(since_epoch);
  const long nanos = static_cast<long>(std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch - seconds).count());
  const std::time_t t = static_cast<std::time_t>(seconds.count());
  std::tm utc{};
  gmtime_r(&t, &utc);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S", &utc);
  std::string out = stamp;
  char fraction[24] = "";
  // The shortest exact fraction is chosen: 1.5 s leaves 500000000 ns and prints ".500"; 1.000001 s
  // leaves 1000 ns and prints ".000001"; a whole second prints no fraction.
  if (nanos % 1'000'000 == 0 && nanos != 0) std::snprintf(fraction, sizeof fraction, ".%03ld", nanos / 1'000'000);
  else if (nanos % 1'000 == 0 && nanos != 0) std::snprintf(fraction, sizeof fraction, ".%06ld", nanos / 1'000);
  else if (nanos != 0) std::snprintf(fraction, sizeof fraction, ".%09ld", nanos);
  return out + fraction + "+00:00";
}

std::expected<SecretBytes, std::string> vault_password(const WalletState& state,
                                                       const std::optional<SecretBytes>& given) {
  // Once any wallet exists, a given password is ignored and the session's own is reused, so all
  // keystores share one password; a locked vault cannot add a wallet.
  if (!state.registry.wallets.empty()) {
    if (!state.password) return std::unexpected(error_code::kLocked);
    return SecretBytes(state.password->span());
  }
  // Only the first wallet takes its password from the caller, and only there does the length rule
  // apply.
  if (!given) return std::unexpected(error_code::kPasswordRequired);
  if (given->size() < kMinPasswordBytes) return std::unexpected(error_code::kPasswordTooShort);
  return *given;
}

std::expected<void, std::string> check_duplicate_wallet(const std::vector<WalletMeta>& wallets,
                                                        std::span<const uint8_t> secret) {
  auto address = address_of_secret(secret);
  if (!address) return std::unexpected(address.error());
  for (const WalletMeta& wallet : wallets)
    if (wallet.address == *address) return std::unexpected(error_code::kWalletExists);
  return {};
}

std::expected<std::unique_ptr<UnlockedKey>, std::string> stage_wallet(WalletState& state, const std::string& id,
                                                                      std::string_view name, std::string_view kind,
                                                                      std::span<const uint8_t> secret,
                                                                      const SecretBytes& password) {
  auto key = UnlockedKey::from_secret(secret);
  if (!key) return std::unexpected(key.error());
  const std::string_view trimmed = text::trim(name);
  // An empty or blank name becomes "Wallet N", with N one past the current count; two existing
  // wallets give "Wallet 3". After a removal, such a name can repeat an existing one.
  const WalletMeta meta{
      id, trimmed.empty() ? "Wallet " + std::to_string(state.registry.wallets.size() + 1) : std::string(trimmed),
      (*key)->address(), std::string(kind), rfc3339_utc(std::chrono::system_clock::now())};
  // A wallet the registry could not hold is refused before its keystore is written.
  auto changed = change_registry(
      state,
      [&](Registry& r) {
        r.wallets.push_back(meta);
        // The first wallet staged into a vault with no active wallet becomes active; later ones
        // leave the active choice alone.
        if (!r.active_id) r.active_id = id;
      },
      [&]() -> std::expected<void, std::string> {
        if (auto folder = wallets_dir(state.folder); !folder) return std::unexpected(folder.error());
        auto file = keystore_path(state.folder, id);
        if (!file) return std::unexpected(file.error());
        return write_keystore(*file, secret, password.span());
      });
  if (!changed) return std::unexpected(changed.error());
  return key;
}

void keep_unlocked(WalletState& state, const SecretBytes& password, std::string id, std::unique_ptr<UnlockedKey> key) {
  // A vault that had no password is unlocked from now on, and locks by idle time like any other.
  if (!state.password) state.last_activity = state.now();
  // The password is replaced on every add, so the session holds the one the keystore was just
  // sealed with.
  state.password = std::make_unique<LockedBytes>(password.span());
  state.keys[std::move(id)] = std::move(key);  // a replaced key zeroes itself
}

std::expected<void, std::string> add_wallet(WalletState& state, const std::string& id, std::string_view name,
                                            std::string_view kind, std::span<const uint8_t> secret,
                                            const SecretBytes& password) {
  // The order is: keystore written and wallet staged, registry saved, and only then the key kept.
  // A failed save returns before the session gains either the key or the password.
  auto key = stage_wallet(state, id, name, kind, secret, password);
  if (!key) return std::unexpected(key.error());
  if (auto saved = save_registry(state); !saved) return saved;
  keep_unlocked(state, password, id, std::move(*key));
  return {};
}

std::expected<CreatedWallet, std::string> create_wallet(WalletState& state, std::string_view name,
                                                        const std::optional<SecretBytes>& given) {
  auto password = vault_password(state, given);
  if (!password) return std::unexpected(password.error());
  const SecretBytes phrase = new_phrase();
  auto secret = derive_mnemonic_key(text_of(phrase));
  if (!secret) return std::unexpected(secret.error());
  const std::string id = uuid_v4();
  if (auto added = add_wallet(state, id, name, "mnemonic", secret->span(), *password); !added)
    return std::unexpected(added.error());
  // at() cannot miss here, because a successful add_wallet means keep_unlocked stored the key
  // under this id.
  return CreatedWallet{id, state.keys.at(id)->address(), std::string(text_of(phrase))};
}

std::expected<std::string, std::string> import_mnemonic(WalletState& state, std::string_view name,
                                                        const SecretBytes& phrase,
                                                        const std::optional<SecretBytes>& given) {
  auto password = vault_password(state, given);
  if (!password) return std::unexpected(password.error());
  // The phrase is trimmed and checked loosely before derivation, so a phrase that fails the check
  // gives the invalid-mnemonic error rather than a derivation error.
  const std::string_view trimmed = text::trim(text_of(phrase));
  if (!is_valid_phrase_loosely(trimmed)) return std::unexpected(error_code::kInvalidMnemonic);
  auto secret = derive_mnemonic_key(trimmed);
  if (!secret) return std::unexpected(secret.error());
  // The kind recorded with the wallet is "mnemonic" or "privkey". create_wallet also records
  // "mnemonic" but goes straight to add_wallet, with no duplicate check.
  return add_imported(state, name, "mnemonic", *secret, *password);
}

std::expected<std::string, std::string> import_private_key(WalletState& state, std::string_view name,
                                                           const SecretBytes& key_text,
                                                           const std::optional<SecretBytes>& given) {
  auto password = vault_password(state, given);
  if (!password) return std::unexpected(password.error());
  auto secret = parse_private_key(text_of(key_text));
  if (!secret) return std::unexpected(secret.error());
  return add_imported(state, name, "privkey", *secret, *password);
}

}  // namespace vz::wallet

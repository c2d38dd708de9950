/*
 * Describes to the strict reader and writer how "wallets.json" maps onto the wallet, contact and
 * registry records, then reads and writes the file through those descriptions. Reading returns the
 * explorer key exactly as the file holds it. Writing replaces whatever the record holds for the
 * key with the stored form the caller passes. Because of this split, the key lives in two fields,
 * and has_explorer_key has to look at both.
 */
#include "wallet/vault/registry.hpp"

#include "common/record.hpp"

template <>
struct vz::strict::Fields<vz::wallet::WalletMeta> {
  using T = wallet::WalletMeta;
  static constexpr std::string_view name = "WalletMeta";
  static constexpr Wording wording = Wording::tagged;
  static constexpr auto list = std::tuple{field<&T::id>("id"), field<&T::name>("name"), field<&T::address>("address"),
                                          field<&T::kind>("kind"), field<&T::created_at>("created_at")};
};

template <>
struct vz::strict::Fields<vz::wallet::Contact> {
  using T = wallet::Contact;
  static constexpr std::string_view name = "Contact";
  static constexpr Wording wording = Wording::tagged;
  static constexpr auto list =
      std::tuple{field<&T::id>("id"), field<&T::name>("name"), field<&T::address>("address")};
};

// Every member of the file may be missing and keeps its default; an array by position holds at
// least the first. "explorer_api_key" is a secret: the writer puts the stored form in its place.
template <>
struct vz::strict::Fields<vz::wallet::Registry> {
  using T = wallet::Registry;
  static constexpr std::string_view name = "Registry";
  static constexpr Wording wording = Wording::tagged;
  // A registry given as an array by position must hold at least its first entry, active_id; later
  // positions may be left off and keep their defaults.
  static constexpr std::size_t fewest_positions = 1;
  static constexpr auto list =
      std::tuple{field<&T::active_id>("active_id"),       defaulted<&T::active_network>("active_network"),
                 defaulted<&T::wallets>("wallets"),       field<&T::explorer_api_key>("explorer_api_key"),
                 defaulted<&T::address_book>("address_book"), defaulted<&T::auto_lock_minutes>("auto_lock_minutes")};
};

namespace vz::wallet {

// The clear key decides when present, even over a stored form: a clear key holding the empty text
// gives false. Only when no clear key is held does a stored form, not opened yet, count as set.
bool has_explorer_key(const Registry& r) {
  if (r.explorer_api_key) return !r.explorer_api_key->empty();
  return r.stored_explorer_key.has_value();
}

// Keys::unique makes a member named twice a read failure rather than letting one value win.
std::expected<Registry, std::string> read_registry(std::string_view text) {
  return strict::read_text<Registry>(text, strict::Keys::unique);
}

std::string write_registry(const Registry& r, const std::optional<std::string>& stored_explorer_key) {
  // The record converts to JSON first, so every field, including any clear key, lands in the
  // object before the next line overwrites the key.
  Json file = r;
  // No stored form writes null, so a clear key never reaches the file text. Saving a registry with
  // no key, or with one not sealed yet, writes "explorer_api_key": null.
  file["explorer_api_key"] = stored_explorer_key ? Json(*stored_explorer_key) : Json(nullptr);
  return to_pretty(file);
}

}  // namespace vz::wallet

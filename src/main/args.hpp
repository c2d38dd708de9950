#pragma once
// Readers of command arguments. A page sends one JSON object with camelCase keys; each reader
// names one key and the C++ type its value becomes. Only the keys a command names are read; any
// other key is ignored. Reasons for a mismatch describe what was found and what was expected.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/json.hpp"
#include "common/secret.hpp"

namespace vz::app {

// "invalid args `{key}` for command `{name}`: {reason}"
std::string invalid_args(std::string_view key, std::string_view command, std::string_view reason);
// "command {name} missing required key {key}"
std::string missing_key(std::string_view command, std::string_view key);

namespace arg {

using Reason = std::expected<void, std::string>;

// How a value was found, for reasons: "null", "boolean `true`", "integer `-1`",
// "floating point `2.5`", "a string", "an array", "an object".
std::string describe(const Json& value);
// "invalid type: {found}, expected {expected}"
std::string invalid_type(const Json& found, std::string_view expected);

struct Text {
  using type = std::string;
  static constexpr bool optional = false;
  std::string key;
  std::expected<type, std::string> convert(const Json& v) const;
};

// A string that names a file: one holding a NUL byte is refused, since the system would see only
// the part before it while every check sees the whole text.
struct Path {
  using type = std::string;
  static constexpr bool optional = false;
  std::string key;
  std::expected<type, std::string> convert(const Json& v) const;
};

// A string, null or no key at all; null and absent both give none.
struct OptionalText {
  using type = std::optional<std::string>;
  static constexpr bool optional = true;
  std::string key;
  std::expected<type, std::string> convert(const Json& v) const;
};

// A string read into a secret buffer (passwords, phrases, tokens), zeroed when dropped. The
// argument's text in the call is zeroed as it is read, so reading it twice gives zeros.
struct Secret {
  using type = SecretBytes;
  static constexpr bool optional = false;
  std::string key;
  std::expected<type, std::string> convert(const Json& v) const;
};

// A secret string, null or no key at all; null and absent both give none.
struct OptionalSecret {
  using type = std::optional<SecretBytes>;
  static constexpr bool optional = true;
  std::string key;
  std::expected<type, std::string> convert(const Json& v) const;
};

// Any number, integer or fraction.
struct F32 {
  using type = float;
  static constexpr bool optional = false;
  std::string key;
  std::expected<type, std::string> convert(const Json& v) const;
};

struct F64 {
  using type = double;
  static constexpr bool optional = false;
  std::string key;
  std::expected<type, std::string> convert(const Json& v) const;
};

// An integer from 0 to 2^64-1; fractions (even 2.0) and negatives are refused.
struct Index {
  using type = std::size_t;
  static constexpr bool optional = false;
  std::string key;
  std::expected<type, std::string> convert(const Json& v) const;
};

struct U64 {
  using type = std::uint64_t;
  static constexpr bool optional = false;
  std::string key;
  std::expected<type, std::string> convert(const Json& v) const;
};

struct Bool {
  using type = bool;
  static constexpr bool optional = false;
  std::string key;
  std::expected<type, std::string> convert(const Json& v) const;
};

struct TextList {
  using type = std::vector<std::string>;
  static constexpr bool optional = false;
  std::string key;
  std::expected<type, std::string> convert(const Json& v) const;
};

// Reads a record of two text fields either from an object with both keys (other keys ignored)
// or from an array of exactly two strings in field order. Reasons name "struct {type_name}".
std::expected<std::pair<std::string, std::string>, std::string> read_text_pair(
    const Json& v, std::string_view type_name, std::string_view first, std::string_view second);

// A list of records of two text fields, e.g. the recipients of a gated container:
//   arg::text_pair_list<Recipient>("recipients", "Recipient", "wallet", "pubkey")
// builds each element as T{first, second}.
template <class T>
struct TextPairList {
  using type = std::vector<T>;
  static constexpr bool optional = false;
  std::string key;
  std::string type_name, first, second;
  std::expected<type, std::string> convert(const Json& v) const {
    if (!v.is_array()) return std::unexpected(invalid_type(v, "a sequence of struct " + type_name));
    type out;
    out.reserve(v.size());
    for (std::size_t i = 0; i < v.size(); ++i) {
      auto pair = read_text_pair(v[i], type_name, first, second);
      if (!pair) return std::unexpected("element " + std::to_string(i) + ": " + pair.error());
      out.push_back(T{std::move(pair->first), std::move(pair->second)});
    }
    return out;
  }
};

inline Text text(std::string key) { return {std::move(key)}; }
inline Path path(std::string key) { return {std::move(key)}; }
inline OptionalText optional_text(std::string key) { return {std::move(key)}; }
inline Secret secret(std::string key) { return {std::move(key)}; }
inline OptionalSecret optional_secret(std::string key) { return {std::move(key)}; }
inline F32 f32(std::string key) { return {std::move(key)}; }
inline F64 f64(std::string key) { return {std::move(key)}; }
inline Index index(std::string key) { return {std::move(key)}; }
inline U64 u64(std::string key) { return {std::move(key)}; }
inline Bool boolean(std::string key) { return {std::move(key)}; }
inline TextList text_list(std::string key) { return {std::move(key)}; }
template <class T>
TextPairList<T> text_pair_list(std::string key, std::string type_name, std::string first, std::string second) {
  return {std::move(key), std::move(type_name), std::move(first), std::move(second)};
}

// Reads one argument of `args` for `command`; the error is the complete rejection text.
template <class Reader>
std::expected<typename Reader::type, std::string> read(const Reader& reader, const Json& args, std::string_view command) {
  const Json* value = nullptr;
  if (args.is_object()) {
    auto it = args.find(reader.key);
    if (it != args.end()) value = &*it;
  }
  if (value == nullptr) {
    if constexpr (Reader::optional) return typename Reader::type{};
    else return std::unexpected(invalid_args(reader.key, command, missing_key(command, reader.key)));
  }
  auto converted = reader.convert(*value);
  if (!converted) return std::unexpected(invalid_args(reader.key, command, converted.error()));
  return converted;
}

}  // namespace arg
}  // namespace vz::app

#include "main/args.hpp"

#include <cmath>
#include <limits>

namespace vz::app {

std::string invalid_args(std::string_view key, std::string_view command, std::string_view reason) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: " + std::string(reason);
}

std::string missing_key(std::string_view command, std::string_view key) {
  return "command " + std::string(command) + " missing required key " + std::string(key);
}

namespace arg {

std::string describe(const Json& value) {
  // String contents are left out: a reason goes back to the page, and may be shown or copied.
  switch (value.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return "boolean `" + value.dump() + "`";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned: return "integer `" + value.dump() + "`";
    case Json::value_t::number_float: return "floating point `" + value.dump() + "`";
    case Json::value_t::string: return "a string";
    case Json::value_t::array: return "an array";
    case Json::value_t::object: return "an object";
    default: return "an unsupported value";
  }
}

std::string invalid_type(const Json& found, std::string_view expected) {
  return "invalid type: " + describe(found) + ", expected " + std::string(expected);
}

namespace {

std::expected<std::uint64_t, std::string> read_unsigned(const Json& v, std::string_view expected) {
  if (v.is_number_unsigned()) return v.get<std::uint64_t>();
  if (v.is_number_integer()) {
    const auto n = v.get<std::int64_t>();
    if (n < 0) return std::unexpected("invalid value: " + describe(v) + ", expected " + std::string(expected));
    return static_cast<std::uint64_t>(n);
  }
  return std::unexpected(invalid_type(v, expected));
}

}  // namespace

std::expected<std::string, std::string> Text::convert(const Json& v) const {
  if (!v.is_string()) return std::unexpected(invalid_type(v, "a string"));
  return v.get<std::string>();
}

std::expected<std::string, std::string> Path::convert(const Json& v) const {
  if (!v.is_string()) return std::unexpected(invalid_type(v, "a string"));
  const auto& text = v.get_ref<const std::string&>();
  if (text.find('\0') != std::string::npos)
    return std::unexpected(std::string("invalid value: a string holding a NUL byte, expected a path"));
  return text;
}

std::expected<std::optional<std::string>, std::string> OptionalText::convert(const Json& v) const {
  if (v.is_null()) return std::optional<std::string>{};
  if (!v.is_string()) return std::unexpected(invalid_type(v, "a string or null"));
  return v.get<std::string>();
}

namespace {

// Moves a secret out of the call's arguments: copied into a buffer that zeroes itself, and the
// argument's own text zeroed in place. The parsed call would otherwise free that text as it is
// once the command is done, and the heap would keep the password or key until reused.
SecretBytes take_secret(const Json& v) {
  // The arguments are the call's own, parsed for it alone and read once: no one reads this text
  // after it is taken. Its characters live in a buffer of the library's own allocation.
  auto& text = const_cast<std::string&>(v.get_ref<const std::string&>());
  SecretBytes secret{std::string_view(text)};
  memzero(text.data(), text.size());
  return secret;
}

}  // namespace

std::expected<SecretBytes, std::string> Secret::convert(const Json& v) const {
  if (!v.is_string()) return std::unexpected(invalid_type(v, "a string"));
  return take_secret(v);
}

std::expected<std::optional<SecretBytes>, std::string> OptionalSecret::convert(const Json& v) const {
  if (v.is_null()) return std::optional<SecretBytes>{};
  if (!v.is_string()) return std::unexpected(invalid_type(v, "a string or null"));
  return take_secret(v);
}

std::expected<float, std::string> F32::convert(const Json& v) const {
  if (!v.is_number()) return std::unexpected(invalid_type(v, "a 32-bit float"));
  const double d = v.get<double>();
  // Beyond float's range the value becomes an infinity (a plain cast would be undefined).
  constexpr double max = std::numeric_limits<float>::max();
  if (d > max) return std::numeric_limits<float>::infinity();
  if (d < -max) return -std::numeric_limits<float>::infinity();
  return static_cast<float>(d);
}

std::expected<double, std::string> F64::convert(const Json& v) const {
  if (!v.is_number()) return std::unexpected(invalid_type(v, "a 64-bit float"));
  return v.get<double>();
}

std::expected<std::size_t, std::string> Index::convert(const Json& v) const {
  static_assert(sizeof(std::size_t) == sizeof(std::uint64_t), "an index spans the whole u64 range");
  return read_unsigned(v, "an unsigned integer index");
}

std::expected<std::uint64_t, std::string> U64::convert(const Json& v) const {
  return read_unsigned(v, "an unsigned 64-bit integer");
}

std::expected<bool, std::string> Bool::convert(const Json& v) const {
  if (!v.is_boolean()) return std::unexpected(invalid_type(v, "a boolean"));
  return v.get<bool>();
}

std::expected<std::vector<std::string>, std::string> TextList::convert(const Json& v) const {
  if (!v.is_array()) return std::unexpected(invalid_type(v, "a sequence of strings"));
  std::vector<std::string> out;
  out.reserve(v.size());
  for (std::size_t i = 0; i < v.size(); ++i) {
    if (!v[i].is_string()) return std::unexpected("element " + std::to_string(i) + ": " + invalid_type(v[i], "a string"));
    out.push_back(v[i].get<std::string>());
  }
  return out;
}

std::expected<std::pair<std::string, std::string>, std::string> read_text_pair(
    const Json& v, std::string_view type_name, std::string_view first, std::string_view second) {
  const std::string record = "struct " + std::string(type_name);
  auto field = [&](const Json& f, std::string_view name) -> std::expected<std::string, std::string> {
    if (!f.is_string()) return std::unexpected("field `" + std::string(name) + "`: " + invalid_type(f, "a string"));
    return f.get<std::string>();
  };
  std::expected<std::string, std::string> a, b;
  if (v.is_object()) {
    for (std::string_view name : {first, second})
      if (!v.contains(name)) return std::unexpected("missing field `" + std::string(name) + "`");
    a = field(v.at(std::string(first)), first);
    b = field(v.at(std::string(second)), second);
  } else if (v.is_array()) {
    if (v.size() != 2)
      return std::unexpected("invalid length " + std::to_string(v.size()) + ", expected " + record + " with 2 elements");
    a = field(v[0], first);
    b = field(v[1], second);
  } else {
    return std::unexpected(invalid_type(v, record));
  }
  if (!a) return std::unexpected(a.error());
  if (!b) return std::unexpected(b.error());
  return std::pair{std::move(*a), std::move(*b)};
}

}  // namespace arg
}  // namespace vz::app

#pragma once
// A strict reader of records from JSON text, for replies and files whose reading rules are fixed:
//   - the record is a JSON object, or an array holding exactly one value per field, in order;
//   - keys match exactly; a key that names no field is skipped with whatever its value holds;
//   - a field's key given twice fails (an unknown key may repeat);
//   - a missing required field fails; an optional field missing or null is none;
//   - types are exact: null is no text, an integer field takes no fraction and nothing outside
//     the signed 64-bit range, a floating-point field takes any number;
//   - only white space may follow the value (no byte-order mark before it either).
//
// A record names its fields once, in declaration order:
//   struct Track { std::string id; std::optional<std::string> art; double seconds; };
//   template <> struct vz::strict::Fields<Track> {
//     static constexpr std::string_view name = "Track";
//     static constexpr auto list = std::tuple{field<&Track::id>("id"), field<&Track::art>("art"),
//                                             field<&Track::seconds>("seconds")};
//   };
//   auto track = vz::strict::read_text<Track>(body);
// Field types: std::string, std::int64_t, double, bool, std::vector<T>, std::optional<T> (an
// optional field) and other records.
#include <array>
#include <cstdint>
#include <expected>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace vz::strict {

// A JSON value as the text held it: object members keep their order and every repeat of a key.
struct Value {
  enum class Kind { null, boolean, integer, unsigned_integer, number, string, array, object };
  Kind kind = Kind::null;
  bool boolean = false;
  std::int64_t integer = 0;
  std::uint64_t unsigned_integer = 0;
  double number = 0;
  std::string text;
  std::vector<Value> items;
  std::vector<std::pair<std::string, Value>> members;
};

// Parses one JSON value followed by nothing but white space. Nesting deeper than 128 levels fails.
std::expected<Value, std::string> parse(std::string_view text);

template <class T>
struct Fields;  // specialised per record: `name` and `list`

template <auto Member>
struct Field {
  std::string_view key;
};
template <auto Member>
constexpr Field<Member> field(std::string_view key) {
  return {key};
}

template <class T>
std::expected<T, std::string> read(const Value& value);

namespace detail {

template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {};

template <class T>
struct is_vector : std::false_type {};
template <class T>
struct is_vector<std::vector<T>> : std::true_type {};

template <class M>
struct member_of;
template <class R, class M>
struct member_of<M R::*> {
  using type = M;
};

template <class T>
concept record = requires { Fields<T>::list; };

template <class Tuple, std::size_t... I>
constexpr auto keys_of(const Tuple& list, std::index_sequence<I...>) {
  return std::array<std::string_view, sizeof...(I)>{std::get<I>(list).key...};
}

template <class T>
std::expected<T, std::string> read_record(const Value& value) {
  constexpr auto& list = Fields<T>::list;
  constexpr std::size_t n = std::tuple_size_v<std::remove_cvref_t<decltype(list)>>;
  constexpr auto keys = keys_of(list, std::make_index_sequence<n>{});
  const std::string where = "struct " + std::string(Fields<T>::name);

  std::array<const Value*, n> slots{};
  if (value.kind == Value::Kind::object) {
    for (const auto& [key, member] : value.members) {
      for (std::size_t i = 0; i < n; ++i) {
        if (keys[i] != key) continue;
        if (slots[i] != nullptr) return std::unexpected(where + ": duplicate field `" + key + "`");
        slots[i] = &member;
      }
    }
  } else if (value.kind == Value::Kind::array) {
    if (value.items.size() != n)
      return std::unexpected(where + ": an array of " + std::to_string(value.items.size()) + " values for " +
                             std::to_string(n) + " fields");
    for (std::size_t i = 0; i < n; ++i) slots[i] = &value.items[i];
  } else {
    return std::unexpected(where + ": not an object");
  }

  T out{};
  std::string error;
  auto one = [&]<auto Member>(const Field<Member>& f, const Value* slot) {
    using M = typename member_of<decltype(Member)>::type;
    if constexpr (is_optional<M>::value) {
      if (slot == nullptr || slot->kind == Value::Kind::null) return true;
      auto read_value = read<typename M::value_type>(*slot);
      if (!read_value) {
        error = where + ": field `" + std::string(f.key) + "`: " + read_value.error();
        return false;
      }
      out.*Member = std::move(*read_value);
      return true;
    } else {
      if (slot == nullptr) {
        error = where + ": missing field `" + std::string(f.key) + "`";
        return false;
      }
      auto read_value = read<M>(*slot);
      if (!read_value) {
        error = where + ": field `" + std::string(f.key) + "`: " + read_value.error();
        return false;
      }
      out.*Member = std::move(*read_value);
      return true;
    }
  };
  const bool ok = [&]<std::size_t... I>(std::index_sequence<I...>) {
    return (true && ... && one(std::get<I>(list), slots[I]));
  }(std::make_index_sequence<n>{});
  if (!ok) return std::unexpected(std::move(error));
  return out;
}

}  // namespace detail

template <class T>
std::expected<T, std::string> read(const Value& value) {
  using K = Value::Kind;
  if constexpr (std::is_same_v<T, std::string>) {
    if (value.kind != K::string) return std::unexpected(std::string("expected a string"));
    return value.text;
  } else if constexpr (std::is_same_v<T, bool>) {
    if (value.kind != K::boolean) return std::unexpected(std::string("expected a boolean"));
    return value.boolean;
  } else if constexpr (std::is_same_v<T, std::int64_t>) {
    if (value.kind == K::integer) return value.integer;
    if (value.kind == K::unsigned_integer &&
        value.unsigned_integer <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
      return static_cast<std::int64_t>(value.unsigned_integer);
    return std::unexpected(std::string("expected a signed 64-bit integer"));
  } else if constexpr (std::is_same_v<T, double>) {
    if (value.kind == K::number) return value.number;
    if (value.kind == K::integer) return static_cast<double>(value.integer);
    if (value.kind == K::unsigned_integer) return static_cast<double>(value.unsigned_integer);
    return std::unexpected(std::string("expected a number"));
  } else if constexpr (detail::is_optional<T>::value) {
    if (value.kind == K::null) return T{};
    auto inner = read<typename T::value_type>(value);
    if (!inner) return std::unexpected(std::move(inner).error());
    return T{std::move(*inner)};
  } else if constexpr (detail::is_vector<T>::value) {
    if (value.kind != K::array) return std::unexpected(std::string("expected an array"));
    T out;
    out.reserve(value.items.size());
    for (std::size_t i = 0; i < value.items.size(); ++i) {
      auto item = read<typename T::value_type>(value.items[i]);
      if (!item) return std::unexpected("element " + std::to_string(i) + ": " + item.error());
      out.push_back(std::move(*item));
    }
    return out;
  } else {
    static_assert(detail::record<T>, "a field type the strict reader knows, or a record with strict::Fields");
    return detail::read_record<T>(value);
  }
}

// Parses the text and reads it as a T.
template <class T>
std::expected<T, std::string> read_text(std::string_view text) {
  auto value = parse(text);
  if (!value) return std::unexpected(std::move(value).error());
  return read<T>(*value);
}

}  // namespace vz::strict

#pragma once
// A strict reader of records from JSON text, for replies and files whose reading rules are fixed:
//   - the record is a JSON object, or an array holding one value per field, in order;
//   - keys match exactly; a key that names no field is skipped with whatever its value holds;
//   - a field's key given twice fails (an unknown key may repeat, unless the text was parsed with
//     unique keys);
//   - a missing required field fails; an optional field missing or null is none; a defaulted
//     field missing keeps the record's default;
//   - types are exact: null is no text, an integer field takes no fraction and nothing outside
//     its 64-bit range (an unsigned one nothing negative), a floating-point field takes any number;
//   - only white space may follow the value (no byte-order mark before it either).
//
// A record names its fields once, in declaration order; the same description writes it (see
// common/record.hpp, whose VZ_STRICT_RECORD writes this for records of plain required fields):
//   struct Track { std::string id; std::optional<std::string> art; double seconds; };
//   template <> struct vz::strict::Fields<Track> {
//     static constexpr std::string_view name = "Track";
//     static constexpr auto list = std::tuple{field<&Track::id>("id"), field<&Track::art>("art"),
//                                             defaulted<&Track::seconds>("seconds")};
//   };
//   auto track = vz::strict::read_text<Track>(body);
// Field types: std::string, SecretBytes, std::int64_t, std::uint64_t, double, bool,
// std::vector<T>, std::optional<T> (an optional field) and other records.
// A description may also give `wording` (how failures are told, below) and `fewest_positions`
// (an array may hold that many values or more, the missing ones keeping their defaults).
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

#include "common/secret.hpp"
#include "common/status.hpp"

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

// Whether a key may stand twice in one object of the text: `unique` fails the whole text with
// "duplicate field" at the first key repeated in any object, known to a record or not.
enum class Keys { may_repeat, unique };

// Parses one JSON value followed by nothing but white space. Nesting deeper than 128 levels fails.
std::expected<Value, std::string> parse(std::string_view text, Keys keys = Keys::may_repeat);

// How a record's failures are told:
//   plain:  "struct Item: missing field `count`", "struct Item: field `count`: expected a signed
//           64-bit integer", "struct Item: an array of 3 values for 4 fields";
//   tagged: "missing field `count` in struct Item", "struct Item.count: invalid type, expected a
//           signed 64-bit integer", "invalid length 3, expected struct Item with 4 elements", a
//           nested record's failure as "items: <its failure>"; every field is looked for before
//           any is read.
enum class Wording { plain, tagged };

template <class T>
struct Fields;  // specialised per record: `name` and `list`, optionally `wording`, `fewest_positions`

template <auto Member>
struct Field {
  static constexpr auto member = Member;
  std::string_view key;
  bool defaulted = false;  // missing keeps the record's default
};
template <auto Member>
constexpr Field<Member> field(std::string_view key) {
  return {key};
}
template <auto Member>
constexpr Field<Member> defaulted(std::string_view key) {
  return {key, true};
}

template <class T>
std::expected<T, std::string> read(const Value& value, Wording wording = Wording::plain);

namespace detail {

// Why a value does not read as its field's type: the value is of another kind, or something it
// holds fails (an element, a record's field).
enum class ReadFault { wrong_kind, within };
using ReadError = Status<ReadFault>;

template <class T>
std::expected<T, ReadError> read_value(const Value& value, Wording wording);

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

template <class T>
constexpr Wording wording_of() {
  if constexpr (requires { Fields<T>::wording; }) return Fields<T>::wording;
  else return Wording::plain;
}

template <class T, std::size_t N>
constexpr std::size_t fewest_positions_of() {
  if constexpr (requires { Fields<T>::fewest_positions; }) return Fields<T>::fewest_positions;
  else return N;
}

template <class Tuple, std::size_t... I>
constexpr auto keys_of(const Tuple& list, std::index_sequence<I...>) {
  return std::array<std::string_view, sizeof...(I)>{std::get<I>(list).key...};
}

// What a field of type T must hold, as failures name it.
template <class T>
std::string expected_kind(Wording wording) {
  if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, SecretBytes>) return "a string";
  else if constexpr (std::is_same_v<T, bool>) return "a boolean";
  else if constexpr (std::is_same_v<T, std::int64_t>) return "a signed 64-bit integer";
  else if constexpr (std::is_same_v<T, std::uint64_t>) return "an unsigned 64-bit integer";
  else if constexpr (std::is_same_v<T, double>) return "a number";
  else if constexpr (is_optional<T>::value) return expected_kind<typename T::value_type>(wording);
  else if constexpr (is_vector<T>::value) return wording == Wording::plain ? "an array" : "a sequence";
  else return "struct " + std::string(Fields<T>::name);
}

template <class T>
std::string kind_failure(Wording wording) {
  return (wording == Wording::plain ? "expected " : "invalid type, expected ") + expected_kind<T>(wording);
}

template <class T>
std::expected<T, ReadError> read_record(const Value& value) {
  constexpr auto& list = Fields<T>::list;
  constexpr std::size_t n = std::tuple_size_v<std::remove_cvref_t<decltype(list)>>;
  constexpr auto keys = keys_of(list, std::make_index_sequence<n>{});
  constexpr Wording wording = wording_of<T>();
  constexpr bool plain = wording == Wording::plain;
  constexpr std::size_t fewest = fewest_positions_of<T, n>();
  const std::string where = "struct " + std::string(Fields<T>::name);
  const auto fail = [](std::string text) { return std::unexpected(ReadError{ReadFault::within, std::move(text)}); };

  std::array<const Value*, n> slots{};
  bool by_position = false;
  if (value.kind == Value::Kind::object) {
    for (const auto& [key, member] : value.members) {
      for (std::size_t i = 0; i < n; ++i) {
        if (keys[i] != key) continue;
        if (slots[i] != nullptr)
          return fail(plain ? where + ": duplicate field `" + key + "`" : "duplicate field `" + key + "` in " + where);
        slots[i] = &member;
      }
    }
  } else if (value.kind == Value::Kind::array) {
    const std::size_t count = value.items.size();
    if (count < fewest || count > n)
      return fail(plain ? where + ": an array of " + std::to_string(count) + " values for " + std::to_string(n) +
                              " fields"
                        : "invalid length " + std::to_string(count) + ", expected " + where + " with " +
                              std::to_string(n) + " elements");
    for (std::size_t i = 0; i < count; ++i) slots[i] = &value.items[i];
    by_position = true;
  } else {
    return std::unexpected(
        ReadError{ReadFault::wrong_kind, plain ? where + ": not an object" : "invalid type, expected " + where});
  }

  auto missing = [&](std::size_t i) {
    return plain ? where + ": missing field `" + std::string(keys[i]) + "`"
                 : "missing field `" + std::string(keys[i]) + "` in " + where;
  };
  // A field that may not be missing: found in order of the fields, before anything is read when
  // the wording says so.
  auto required = [&]<auto Member>(const Field<Member>& f) {
    using M = typename member_of<decltype(Member)>::type;
    return !is_optional<M>::value && !f.defaulted && !by_position;
  };
  if constexpr (!plain) {
    const std::size_t absent = [&]<std::size_t... I>(std::index_sequence<I...>) {
      std::size_t first = n;
      ((first == n && slots[I] == nullptr && required(std::get<I>(list)) ? first = I : first), ...);
      return first;
    }(std::make_index_sequence<n>{});
    if (absent != n) return fail(missing(absent));
  }

  T out{};
  std::string error;
  auto one = [&]<auto Member>(const Field<Member>& f, std::size_t i) {
    using M = typename member_of<decltype(Member)>::type;
    const Value* slot = slots[i];
    if (slot == nullptr) {
      if (!required(f)) return true;
      error = missing(i);
      return false;
    }
    if constexpr (is_optional<M>::value) {
      if (slot->kind == Value::Kind::null) return true;
    }
    auto field_value = read_value<M>(*slot, wording);
    if (!field_value) {
      const std::string& text = field_value.error().text;
      if constexpr (plain) {
        error = where + ": field `" + std::string(f.key) + "`: " + text;
      } else {
        // Its own value of the wrong kind, or a failure inside what it holds.
        const bool own = field_value.error().code == ReadFault::wrong_kind;
        error = own ? where + "." + std::string(f.key) + ": " + text : std::string(f.key) + ": " + text;
      }
      return false;
    }
    out.*Member = std::move(*field_value);
    return true;
  };
  const bool ok = [&]<std::size_t... I>(std::index_sequence<I...>) {
    return (true && ... && one(std::get<I>(list), I));
  }(std::make_index_sequence<n>{});
  if (!ok) return fail(std::move(error));
  return out;
}

template <class T>
std::expected<T, ReadError> read_value(const Value& value, Wording wording) {
  using K = Value::Kind;
  const auto wrong_kind = [&] { return std::unexpected(ReadError{ReadFault::wrong_kind, kind_failure<T>(wording)}); };
  if constexpr (std::is_same_v<T, std::string>) {
    if (value.kind != K::string) return wrong_kind();
    return value.text;
  } else if constexpr (std::is_same_v<T, SecretBytes>) {
    if (value.kind != K::string) return wrong_kind();
    return SecretBytes(std::string_view(value.text));
  } else if constexpr (std::is_same_v<T, bool>) {
    if (value.kind != K::boolean) return wrong_kind();
    return value.boolean;
  } else if constexpr (std::is_same_v<T, std::int64_t>) {
    if (value.kind == K::integer) return value.integer;
    if (value.kind == K::unsigned_integer &&
        value.unsigned_integer <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
      return static_cast<std::int64_t>(value.unsigned_integer);
    return wrong_kind();
  } else if constexpr (std::is_same_v<T, std::uint64_t>) {
    // The parser gives every integer without a sign as unsigned; a negative one, a fraction, an
    // exponent or a value past 64 bits is something else.
    if (value.kind == K::unsigned_integer) return value.unsigned_integer;
    return wrong_kind();
  } else if constexpr (std::is_same_v<T, double>) {
    if (value.kind == K::number) return value.number;
    if (value.kind == K::integer) return static_cast<double>(value.integer);
    if (value.kind == K::unsigned_integer) return static_cast<double>(value.unsigned_integer);
    return wrong_kind();
  } else if constexpr (is_optional<T>::value) {
    if (value.kind == K::null) return T{};
    auto inner = read_value<typename T::value_type>(value, wording);
    if (!inner) return std::unexpected(std::move(inner).error());
    return T{std::move(*inner)};
  } else if constexpr (is_vector<T>::value) {
    if (value.kind != K::array) return wrong_kind();
    T out;
    out.reserve(value.items.size());
    for (std::size_t i = 0; i < value.items.size(); ++i) {
      auto item = read_value<typename T::value_type>(value.items[i], wording);
      if (!item) {
        std::string text = std::move(item).error().text;
        if (wording == Wording::plain) text = "element " + std::to_string(i) + ": " + text;
        return std::unexpected(ReadError{ReadFault::within, std::move(text)});
      }
      out.push_back(std::move(*item));
    }
    return out;
  } else {
    static_assert(record<T>, "a field type the strict reader knows, or a record with strict::Fields");
    return read_record<T>(value);
  }
}

}  // namespace detail

template <class T>
std::expected<T, std::string> read(const Value& value, Wording wording) {
  auto out = detail::read_value<T>(value, wording);
  if (!out) return std::unexpected(std::move(out).error().text);
  return std::move(*out);
}

// Parses the text and reads it as a T.
template <class T>
std::expected<T, std::string> read_text(std::string_view text, Keys keys = Keys::may_repeat) {
  auto value = parse(text, keys);
  if (!value) return std::unexpected(std::move(value).error());
  return read<T>(*value);
}

}  // namespace vz::strict

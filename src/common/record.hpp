#pragma once
// Records as the program writes them: a record type names its fields once, in declaration order,
// and its JSON object lists them in that order.
//
//   struct AppInfo { std::string app_version; std::string shell_version; };
//   VZ_RECORD(AppInfo, app_version, shell_version)   // same namespace as the type
//
// Fields may be any type vz::Json takes: text, numbers (a non-finite one is written as null;
// floats in their shortest 32-bit form), bool, vectors and arrays, other records, enums named by
// VZ_ENUM_TEXT, and std::optional (none is written as null).
//
//   enum class Source { sidecar, server };
//   VZ_ENUM_TEXT(Source, {Source::sidecar, "Sidecar"}, {Source::server, "Server"})
//
// A record that is also read strictly (common/strict_record.hpp) is written from its strict
// description instead, in the order of its fields; a secret field is written as null, so a writer
// that stores one puts its stored form in that place itself. For a record of plain fields (each
// required, or std::optional) one line at global scope gives the description, named after the type:
//
//   VZ_STRICT_RECORD(vz::streaming, PairStart, code, expiresAt)
#include <iterator>
#include <optional>
#include <tuple>
#include <type_traits>

#include "common/json.hpp"
#include "common/strict_record.hpp"

// nlohmann's own NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE only serves nlohmann::json, not the ordered
// kind, hence this small variant built on its field-pasting helpers.
// The members are put in one after another into room made for all of them: a record's fields
// are unique, so none is looked up among those before it.
#define VZ_RECORD_NAME(member) #member,
#define VZ_RECORD_PUT(member) vz_members.emplace_back(#member, ::vz::Json(vz_record.member));
#define VZ_RECORD(Type, ...)                                                                         \
  inline void to_json(::vz::Json& vz_json, const Type& vz_record) {                                 \
    static constexpr const char* vz_names[] = {                                                     \
        NLOHMANN_JSON_EXPAND(NLOHMANN_JSON_PASTE(VZ_RECORD_NAME, __VA_ARGS__))};                    \
    vz_json = ::vz::Json::object();                                                                 \
    auto& vz_members = vz_json.get_ref<::vz::Json::object_t&>();                                    \
    vz_members.reserve(std::size(vz_names));                                                        \
    NLOHMANN_JSON_EXPAND(NLOHMANN_JSON_PASTE(VZ_RECORD_PUT, __VA_ARGS__))                           \
  }

#define VZ_STRICT_RECORD_FIELD(member) field<&T::member>(#member),
#define VZ_STRICT_RECORD(Namespace, Type, ...)                                                           \
  template <>                                                                                           \
  struct vz::strict::Fields<Namespace::Type> {                                                          \
    using T = Namespace::Type;                                                                          \
    static constexpr std::string_view name = #Type;                                                     \
    static constexpr auto list =                                                                        \
        std::tuple{NLOHMANN_JSON_EXPAND(NLOHMANN_JSON_PASTE(VZ_STRICT_RECORD_FIELD, __VA_ARGS__))};     \
  };

// An enum written as its text, from a table of (value, text) pairs.
#define VZ_ENUM_TEXT(Type, ...) NLOHMANN_JSON_SERIALIZE_ENUM(Type, __VA_ARGS__)

namespace nlohmann {

template <class T>
struct adl_serializer<T, std::enable_if_t<::vz::strict::detail::record<T>>> {
  template <class BasicJson>
  static void to_json(BasicJson& j, const T& value) {
    j = BasicJson::object();
    std::apply(
        [&](const auto&... field) {
          auto put = [&](const auto& f) {
            const auto& member = value.*(std::remove_cvref_t<decltype(f)>::member);
            using M = std::remove_cvref_t<decltype(member)>;
            if constexpr (std::is_same_v<M, ::vz::SecretBytes> || std::is_same_v<M, std::optional<::vz::SecretBytes>>)
              j[std::string(f.key)] = nullptr;
            else
              j[std::string(f.key)] = member;
          };
          (put(field), ...);
        },
        ::vz::strict::Fields<T>::list);
  }
};

template <class T>
struct adl_serializer<std::optional<T>> {
  template <class BasicJson>
  static void to_json(BasicJson& j, const std::optional<T>& value) {
    if (value) j = *value;
    else j = nullptr;
  }
  template <class BasicJson>
  static void from_json(const BasicJson& j, std::optional<T>& value) {
    if (j.is_null()) value.reset();
    else value = j.template get<T>();
  }
};

}  // namespace nlohmann

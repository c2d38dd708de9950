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
#include <optional>

#include "common/json.hpp"

// nlohmann's own NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE only serves nlohmann::json, not the ordered
// kind, hence this small variant built on its field-pasting helpers.
#define VZ_RECORD(Type, ...)                                                   \
  inline void to_json(::vz::Json& nlohmann_json_j, const Type& nlohmann_json_t) { \
    nlohmann_json_j = ::vz::Json::object();                                   \
    NLOHMANN_JSON_EXPAND(NLOHMANN_JSON_PASTE(NLOHMANN_JSON_TO, __VA_ARGS__))  \
  }

// An enum written as its text, from a table of (value, text) pairs.
#define VZ_ENUM_TEXT(Type, ...) NLOHMANN_JSON_SERIALIZE_ENUM(Type, __VA_ARGS__)

namespace nlohmann {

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

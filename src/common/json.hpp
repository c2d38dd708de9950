#pragma once
// JSON as the program writes it: records keep their declaration order, output is compact,
// non-finite numbers become null and invalid UTF-8 becomes U+FFFD.
#include <nlohmann/json.hpp>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>
#include <string_view>

namespace nlohmann {

// 32-bit floats are written in their shortest decimal form for that width (0.8f as 0.8, not as
// the double 0.800000011920929); a non-finite value is written as null. Every float that becomes
// JSON (fields, arrays, arguments) goes through here.
template <>
struct adl_serializer<float> {
  template <class BasicJson>
  static void to_json(BasicJson& j, float v) {
    if (!std::isfinite(v)) {
      j = nullptr;
      return;
    }
    // A whole number below 2^24 is exact in both widths and is its own shortest text (the flat
    // equaliser's bands, a full volume): nothing to print and read back.
    if (std::fabs(v) < 16777216.0f && std::trunc(v) == v) {
      j = static_cast<double>(v);
      return;
    }
    char buf[32];
    const auto end = std::to_chars(buf, buf + sizeof buf - 1, v).ptr;
    *end = '\0';
    // The double nearest to the shortest text prints back as that same text.
    j = std::strtod(buf, nullptr);
  }
  template <class BasicJson>
  static void from_json(const BasicJson& j, float& v) {
    v = static_cast<float>(j.template get<double>());
  }
};

}  // namespace nlohmann

namespace vz {

using Json = nlohmann::ordered_json;

inline std::string to_compact(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// A text as one JSON string: the standard escapes, non-ASCII kept as UTF-8.
inline std::string json_quoted(std::string_view text) {
  return to_compact(Json(std::string(text)));
}

// Two-space indentation, as the on-disk files are written.
inline std::string to_pretty(const Json& value) {
  return value.dump(2, ' ', false, Json::error_handler_t::replace);
}

}  // namespace vz

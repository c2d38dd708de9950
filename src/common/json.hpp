#pragma once
// JSON as the program writes it: records keep their declaration order, output is compact,
// non-finite numbers become null and invalid UTF-8 becomes U+FFFD.
#include <nlohmann/json.hpp>
#include <string>

namespace vz {

using Json = nlohmann::ordered_json;

inline std::string to_compact(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// Two-space indentation, as the on-disk files are written.
inline std::string to_pretty(const Json& value) {
  return value.dump(2, ' ', false, Json::error_handler_t::replace);
}

}  // namespace vz

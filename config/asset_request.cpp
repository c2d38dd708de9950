/*
 * request_key percent-decodes the path and rebuilds it from its non-empty segments other than ".",
 * and serve_asset hands that key to the source in a fixed fallback order. The policy, with the
 * page's hashes added, goes only on answers whose key ends in ".html".
 */
#include "config/asset_request.hpp"

#include "common/false_alarm.hpp"
#include "common/hex.hpp"
#include "common/text.hpp"
#include "config/content_policy.hpp"

namespace vz::config {
namespace {

// Percent escapes become bytes; a "%" without two hex digits stays as it is. Bytes that are not
// valid UTF-8 become U+FFFD.
std::string percent_decode(std::string_view s) {
  std::string bytes;
  bytes.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    // A "%" needs two characters after it to be an escape: "a%2F" gives hi 2, lo 15, byte 47
    // ("/"), while a "%4" at the end stays as text.
    if (s[i] == '%' && i + 2 < s.size()) {
      int hi = hex::digit_value(s[i + 1]), lo = hex::digit_value(s[i + 2]);
      if (hi >= 0 && lo >= 0) {
        bytes += static_cast<char>(hi * 16 + lo);
        i += 2;
        continue;
      }
    }
    bytes += s[i];
  }
  return text::lossy_utf8(bytes);
}

}  // namespace

RequestKey request_key(std::string_view path) {
  // Only one trailing "/" is dropped, so "/a/" and "/a" give the same key.
  if (path.ends_with('/')) path.remove_suffix(1);
  std::string decoded = percent_decode(path);
  if (decoded.empty()) decoded = "index.html";
  if (decoded.starts_with('/')) decoded.erase(0, 1);

  std::string key;
  size_t start = 0;
  // Using <= lets the segment after the last separator be read; "a//./b\c" gives "/a/b/c", and a
  // decoded "%2F" splits there too.
  while (start <= decoded.size()) {
    size_t end = decoded.find_first_of("/\\", start);
    if (end == std::string::npos) end = decoded.size();
    std::string_view seg = std::string_view(decoded).substr(start, end - start);
    if (!seg.empty() && seg != ".") (key += '/') += seg;
    start = end + 1;
  }
  // GCC 12's optimiser reads assigning a one-character literal as a copy that may overlap
  // itself: a false alarm.
  VZ_FALSE_ALARM_BEGIN("-Wrestrict")
  if (key.empty()) key = "/";
  VZ_FALSE_ALARM_END
  return {std::move(key), std::move(decoded)};
}

std::expected<ServedAsset, std::string> serve_asset(const AssetSource& source, std::string_view request_path,
                                                    const std::optional<std::string>& policy) {
  RequestKey req = request_key(request_path);
  // Each candidate is a copy, so it can be moved into the answer.
  for (std::string candidate : {req.key, req.key + ".html", req.key + "/index.html", std::string("/index.html")}) {
    std::optional<std::vector<uint8_t>> body = source.lookup(candidate);
    if (!body) continue;
    ServedAsset served{std::move(candidate), std::move(*body), std::nullopt};
    if (served.key.ends_with(".html") && policy) {
      served.content_security_policy = policy_with_hashes(*policy, source.policy_hashes(served.key));
    }
    return served;
  }
  return std::unexpected("asset not found: " + req.decoded_path);
}

}  // namespace vz::config

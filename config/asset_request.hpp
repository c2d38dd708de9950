#pragma once
// How the shell answers a web view's request for an application page or file: the request path
// becomes a key, the asset source is tried under that key and three fallbacks, and an HTML answer
// carries the content policy with the page's hashes. Pure: no I/O, no GTK.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/asset_table.hpp"

namespace vz::config {

// The key the shell forms from a request path, and the decoded path it names in its not-found error.
struct RequestKey {
  std::string key;           // "/a/b": one leading "/", no empty or "." segment
  std::string decoded_path;  // the percent-decoded path without its leading "/"
};

RequestKey request_key(std::string_view request_path);

struct ServedAsset {
  std::string key;  // the key that answered, e.g. "/mini.html" for a request of "/mini"
  std::vector<uint8_t> body;
  // The "Content-Security-Policy" value; set only for HTML answers when a policy is configured.
  std::optional<std::string> content_security_policy;
};

// Answers a request path from `source`: the key, then key + ".html", key + "/index.html", then
// "/index.html". The error names the decoded path: "asset not found: {path}".
std::expected<ServedAsset, std::string> serve_asset(const AssetSource& source, std::string_view request_path,
                                                    const std::optional<std::string>& policy);

}  // namespace vz::config

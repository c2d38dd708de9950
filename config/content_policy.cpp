/*
 * Builds the pages' policy text from build-time hosts and the service origin, and splices page
 * hashes into its script and style directives by splitting the text at "; " and joining it again.
 */
#include "config/content_policy.hpp"

#include <algorithm>

#include "common/url.hpp"
#include "config/build_settings.hpp"

namespace vz::config {

namespace {

// " http://host[:port]" for a plain http origin, else nothing: an https origin is covered by
// "https:" already, and anything else must not reach the policy's text. A host name may hold
// characters that end a source in the policy (";", ","), so only letters, digits, "." and "-" pass.
std::string http_image_source(std::string_view origin) {
  const auto parsed = url::parse(origin);
  // Only a bare http origin gets through; userinfo, a path, a query or a fragment drop the extra
  // source altogether.
  if (!parsed || parsed->scheme != "http" || !parsed->userinfo.empty() || !parsed->path.empty() || parsed->query ||
      parsed->fragment)
    return {};
  const bool plain_host = !parsed->host.empty() && std::ranges::all_of(parsed->host, [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-';
  });
  if (!plain_host) return {};
  return " " + *url::origin(*parsed);
}

}  // namespace

PolicyHosts configured_policy_hosts(std::string_view service_origin) {
  return {std::string(build::kServiceHost), std::string(build::kImageHost), std::string(build::kObjectStorageDomain),
          std::string(service_origin)};
}

std::string content_security_policy(const PolicyHosts& h) {
  const std::string service = "https://" + h.service_host;
  const std::string service_sub = "https://*." + h.service_host;
  const std::string storage_sub = "https://*." + h.object_storage_domain;
  // The "https:" source already admits any https image host, so only a plain http service origin
  // is appended, just before the "; ".
  return "default-src 'self'; "
         "script-src 'self' 'unsafe-inline'; "
         "style-src 'self' 'unsafe-inline'; "
         "img-src 'self' data: blob: " + service + " " + service_sub + " https://" + h.image_host + " https:" +
         http_image_source(h.service_origin) + "; " +
         "media-src 'self' blob: " + service + " " + service_sub + " " + storage_sub + "; " +
         "connect-src 'self' " + service + " " + service_sub + " " + storage_sub + " wss:; " +
         "font-src 'self' data:";
}

std::string policy_with_hashes(std::string_view policy, std::span<const PolicyHash> hashes) {
  std::string out;
  size_t pos = 0;
  // Trace of "a b; c d": the first pass takes "a b" and sets pos to 5; the second finds no
  // separator, takes "c d" to the end and sets pos to 11, past the size 9, which ends the loop.
  while (pos <= policy.size()) {
    size_t end = policy.find("; ", pos);
    if (end == std::string_view::npos) end = policy.size();
    std::string directive(policy.substr(pos, end - pos));
    // The directive's name is the text before its first space, or the whole directive when it has
    // none.
    const std::string name = directive.substr(0, directive.find(' '));
    for (const PolicyHash& h : hashes) {
      bool wanted = (h.kind == PolicyHashKind::Script && name == "script-src") ||
                    (h.kind == PolicyHashKind::Style && name == "style-src");
      if (wanted) (directive += ' ') += h.source;
    }
    if (!out.empty()) out += "; ";
    out += directive;
    pos = end + 2;
  }
  return out;
}

}  // namespace vz::config

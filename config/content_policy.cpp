#include "config/content_policy.hpp"

#include <regex>

#include "config/build_settings.hpp"

namespace vz::config {

namespace {

// " http://host[:port]" for a plain http origin, else nothing: an https origin is covered by
// "https:" already, and anything else must not reach the policy's text.
std::string http_image_source(std::string_view origin) {
  static const std::regex plain_http("http://[A-Za-z0-9.-]+(:[0-9]{1,5})?");
  if (!std::regex_match(origin.begin(), origin.end(), plain_http)) return {};
  return " " + std::string(origin);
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
  while (pos <= policy.size()) {
    size_t end = policy.find("; ", pos);
    if (end == std::string_view::npos) end = policy.size();
    std::string directive(policy.substr(pos, end - pos));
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

#pragma once
// The content security policy of the front end's pages and how a page's script and style hashes
// are merged into it.
#include <span>
#include <string>
#include <string_view>

#include "config/asset_table.hpp"

namespace vz::config {

// The outside hosts the pages may reach: build-time settings, and the streaming service's origin
// as the back end uses it.
struct PolicyHosts {
  std::string service_host;         // the streaming service (and its subdomains)
  std::string image_host;           // an outside image host
  std::string object_storage_domain;  // subdomains of an outside object store
  // The pages show catalogue artwork from here. "https:" covers an https origin; a plain http one
  // (a loopback service in the test build) is named in "img-src" by itself.
  std::string service_origin;
};

// The hosts this build was configured with, and `service_origin`.
PolicyHosts configured_policy_hosts(std::string_view service_origin = {});

// The seven directives of the pages' policy, joined by "; ".
std::string content_security_policy(const PolicyHosts& hosts);

// `policy` with every script hash appended to "script-src" and every style hash to "style-src";
// the other directives stay as they are.
std::string policy_with_hashes(std::string_view policy, std::span<const PolicyHash> hashes);

}  // namespace vz::config

/*
 * Checks that content_security_policy turns a PolicyHosts record into seven fixed directives,
 * placing the hosts only in img-src, media-src and connect-src. It also checks that an optional
 * fourth field, a service origin, is appended to img-src alone, and only when it is a plain http
 * origin with nothing but a host and an optional port. policy_with_hashes then appends Script
 * hashes to script-src and Style hashes to style-src.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "config/content_policy.hpp"

namespace vz::config {
namespace {

TEST(ContentPolicy, SevenDirectivesWithTheConfiguredHosts) {
  // The three fields map as follows: the first host appears bare and as a wildcard subdomain in
  // img-src, media-src and connect-src, the second only in img-src, and the third only as a
  // wildcard in media-src and connect-src.
  EXPECT_EQ(content_security_policy({"svc.test", "img.test", "store.test"}),
            "default-src 'self'; "
            "script-src 'self' 'unsafe-inline'; "
            "style-src 'self' 'unsafe-inline'; "
            "img-src 'self' data: blob: https://svc.test https://*.svc.test https://img.test https:; "
            "media-src 'self' blob: https://svc.test https://*.svc.test https://*.store.test; "
            "connect-src 'self' https://svc.test https://*.svc.test https://*.store.test wss:; "
            "font-src 'self' data:");
  // The build's configured hosts are not pinned to values; the test only needs a non-empty service
  // host and the storage domain's wildcard placed last before wss: in connect-src.
  const PolicyHosts built = configured_policy_hosts();
  EXPECT_FALSE(built.service_host.empty());
  EXPECT_NE(content_security_policy(built).find("https://*." + built.object_storage_domain + " wss:"),
            std::string::npos);
}

TEST(ContentPolicy, ImagesFromAPlainHttpServiceOriginOnly) {
  // img-src with nothing appended. The trailing semicolon makes a match fail if any extra source
  // follows https:.
  const std::string covered = "img-src 'self' data: blob: https://svc.test https://*.svc.test https://img.test https:;";
  // Only the first two origins are appended. Each of the others falls back to the unchanged
  // img-src: https (already covered by https:), empty, a path, an injected directive, a space, a
  // semicolon in the host, user info, or a non-http scheme.
  const std::pair<std::string, std::string> cases[] = {
      {"http://127.0.0.1:41234", "img-src 'self' data: blob: https://svc.test https://*.svc.test https://img.test https: "
                                 "http://127.0.0.1:41234;"},
      {"http://localhost", "img-src 'self' data: blob: https://svc.test https://*.svc.test https://img.test https: "
                           "http://localhost;"},
      {"https://api.svc.test", covered},
      {"", covered},
      {"http://127.0.0.1:1/art", covered},
      {"http://127.0.0.1:1; script-src *", covered},
      {"http://a b", covered},
      {"http://x;default-src", covered},  // a host the address reader takes, that ends a source
      {"http://u@127.0.0.1:1", covered},
      {"ftp://127.0.0.1", covered},
  };
  for (const auto& [origin, img_src] : cases) {
    const std::string policy = content_security_policy({"svc.test", "img.test", "store.test", origin});
    EXPECT_NE(policy.find(img_src), std::string::npos) << origin << "\n" << policy;
    // The first "img-src" in the policy must be where the expected text starts, so an origin that
    // smuggled in an earlier img-src would fail here.
    EXPECT_EQ(policy.find(img_src), policy.find("img-src")) << origin;
    // media-src stays the same for every case, because the origin reaches img-src only.
    EXPECT_NE(policy.find("media-src 'self' blob: https://svc.test https://*.svc.test https://*.store.test; "),
              std::string::npos)
        << origin;
  }
}

TEST(ContentPolicy, HashesGoToTheirDirectiveOnly) {
  const std::string policy = content_security_policy({"svc.test", "img.test", "store.test"});
  // Two Script hashes around one Style hash, to show that hashes of one kind keep their given
  // order (A before B) and are not mixed into the other directive.
  const PolicyHash hashes[] = {{PolicyHashKind::Script, "'sha256-A'"},
                               {PolicyHashKind::Style, "'sha256-S'"},
                               {PolicyHashKind::Script, "'sha256-B'"}};
  std::string expected = policy;
  // 33 and 32 are the lengths of "script-src 'self' 'unsafe-inline'" (10+1+6+1+15) and of the
  // style-src prefix, whose name is one character shorter.
  expected.replace(expected.find("script-src 'self' 'unsafe-inline'"), 33,
                   "script-src 'self' 'unsafe-inline' 'sha256-A' 'sha256-B'");
  expected.replace(expected.find("style-src 'self' 'unsafe-inline'"), 32,
                   "style-src 'self' 'unsafe-inline' 'sha256-S'");
  EXPECT_EQ(policy_with_hashes(policy, hashes), expected);
  // An empty hash list returns the policy unchanged.
  EXPECT_EQ(policy_with_hashes(policy, {}), policy);
  // The last directive gets its hashes too, with no separator after it.
  EXPECT_EQ(policy_with_hashes("default-src 'self'; script-src 'self'", hashes),
            "default-src 'self'; script-src 'self' 'sha256-A' 'sha256-B'");
}

}  // namespace
}  // namespace vz::config

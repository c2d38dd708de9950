// One reading of addresses for every part: the origin rule against a table, and against where
// libcurl (which makes the connections) would go for the same text.
#include "common/url.hpp"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <memory>

#include "common/text.hpp"

namespace vz::url {
namespace {

// The origin libcurl's own parser sees in a URL, written by the same rule; none where it
// refuses the text or names no host.
std::optional<std::string> curl_origin(const std::string& text) {
  const std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> u(curl_url(), curl_url_cleanup);
  if (curl_url_set(u.get(), CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) return std::nullopt;
  char *scheme = nullptr, *host = nullptr, *port = nullptr;
  std::optional<std::string> out;
  if (curl_url_get(u.get(), CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
      curl_url_get(u.get(), CURLUPART_HOST, &host, 0) == CURLUE_OK && *host != '\0') {
    out = text::ascii_lower(scheme) + "://" + text::ascii_lower(host);
    // Asked without a default: libcurl names a port only where the text does.
    if (curl_url_get(u.get(), CURLUPART_PORT, &port, 0) == CURLUE_OK) {
      const std::string written = port;
      const bool is_default = (*out).starts_with("http://") ? written == "80"
                              : (*out).starts_with("https://") ? written == "443" : false;
      if (!is_default) *out += ":" + written;
    }
  }
  curl_free(scheme);
  curl_free(host);
  curl_free(port);
  return out;
}

TEST(Url, OriginsByOneRule) {
  struct Case {
    const char* url;
    std::optional<std::string> origin;
  };
  const Case cases[] = {
      // default ports, written or not, are left out; any other stays
      {"http://example.com/a", "http://example.com"},
      {"http://example.com:80/a", "http://example.com"},
      {"http://example.com:0080/", "http://example.com"},
      {"http://example.com:443/", "http://example.com:443"},
      {"https://example.com:443", "https://example.com"},
      {"https://example.com:8443/x?y#z", "https://example.com:8443"},
      {"http://127.0.0.1:8080/a", "http://127.0.0.1:8080"},
      {"http://example.com:/a", "http://example.com"},
      // letter case of scheme and host
      {"HTTP://Example.COM/A", "http://example.com"},
      {"HtTpS://LocalHost:8443", "https://localhost:8443"},
      {"VEVOZODID://LocalHost/x?y#z", "vevozodid://localhost"},
      {"vevozodid://localhost:1/", "vevozodid://localhost:1"},
      // userinfo is no part of it
      {"https://user:pw@example.com/t", "https://example.com"},
      {"https://user@example.com:443/t", "https://example.com"},
      {"https://example.com@evil.test/", "https://evil.test"},
      // IPv6 hosts keep their brackets
      {"http://[::1]:8080/a", "http://[::1]:8080"},
      {"https://[2001:DB8::1]/", "https://[2001:db8::1]"},
      {"http://[::1]:80/", "http://[::1]"},
      // no host, or no URL
      {"about:blank", std::nullopt},
      {"data:text/html,hi", std::nullopt},
      {"file:///etc/passwd", std::nullopt},
      {"vevozodid:localhost/", std::nullopt},
      {"/relative/path", std::nullopt},
      {"not a url", std::nullopt},
      {"", std::nullopt},
      {"http://[bad/", std::nullopt},
      {"https://example.com:99999/", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(origin(c.url), c.origin);
    // Where libcurl reads a host, it reads the same origin: the address the rule judges is the
    // one a request connects to.
    if (const auto fetched = curl_origin(c.url); fetched && c.origin) {
      EXPECT_EQ(*fetched, *c.origin);
    }
    if (c.origin) {
      EXPECT_TRUE(same_origin(c.url, *c.origin));
      EXPECT_FALSE(same_origin(c.url, *c.origin + "1"));
    } else {
      EXPECT_FALSE(same_origin(c.url, c.url)) << "a URL without a host has no origin to share";
    }
  }
}

TEST(Url, ParsesTheParts) {
  const auto u = parse("HTTPS://u:p@Host.example:8443/a%2Fb/c?q=1#frag");
  ASSERT_TRUE(u) << u.error();
  EXPECT_EQ(u->scheme, "https");
  EXPECT_EQ(u->userinfo, "u:p");
  EXPECT_EQ(u->host, "Host.example");
  EXPECT_EQ(u->port, 8443);
  EXPECT_EQ(u->path, "/a%2Fb/c") << "percent-encodings stay as they came";
  EXPECT_EQ(u->query, "q=1");
  EXPECT_EQ(u->fragment, "frag");
  EXPECT_EQ(u->text, "https://u:p@Host.example:8443/a%2Fb/c?q=1#frag");
  EXPECT_EQ(without_credentials(*u), "https://Host.example:8443/a%2Fb/c");

  const auto plain = parse("http://localhost:5173");
  ASSERT_TRUE(plain) << plain.error();
  EXPECT_EQ(plain->text, "http://localhost:5173");
  EXPECT_EQ(plain->path, "");
  EXPECT_EQ(plain->query, std::nullopt);
  EXPECT_EQ(parse("http://[::1]/")->host, "[::1]");

  for (const char* bad : {"", "/relative/path", "localhost 5173", "http://[bad", "http://h/%zz"}) {
    const auto r = parse(bad);
    ASSERT_FALSE(r) << bad << " parsed as " << r->text;
    EXPECT_FALSE(r.error().empty()) << bad;
  }
}

TEST(Url, ResolvesReferencesAsRfc3986Does) {
  // Examples of RFC 3986, section 5.4, against its base.
  const std::pair<const char*, const char*> examples[] = {
      {"g", "http://a/b/c/g"},   {"../g", "http://a/b/g"}, {"../../../g", "http://a/g"}, {"/g", "http://a/g"},
      {"?y", "http://a/b/c/d;p?y"}, {"//g", "http://g"},  {"", "http://a/b/c/d;p?q"},
      {"a%2Fb", "http://a/b/c/a%2Fb"},
  };
  for (const auto& [reference, resolved] : examples) {
    const auto r = resolve("http://a/b/c/d;p?q", reference);
    EXPECT_EQ(r ? r->text : "(none)", resolved) << reference;
  }
  EXPECT_EQ(resolve("https://h:8443/a", "/b").value().text, "https://h:8443/b");
  EXPECT_EQ(resolve("https://h/a", "HTTP://Other/x").value().text, "http://Other/x") << "an absolute reference stands";
  EXPECT_FALSE(resolve("not a url", "g"));
  EXPECT_FALSE(resolve("http://a/b", "http://[bad"));
  // What a redirect's origin is judged by: the target resolved against the URL it came from.
  EXPECT_EQ(origin(resolve("https://h:8443/a", "/b").value()), "https://h:8443");
  EXPECT_EQ(origin(resolve("https://h/a", "//evil.test:443/").value()), "https://evil.test");
}

// Each text as a form field and as one path segment. A segment never reaches past itself: no
// "/", "?" or "#" survives, and no dot step is left.
TEST(Url, EncodesFormsAndPathSegments) {
  struct Encodings { std::string text, form, segment; };
  const Encodings table[] = {
      {"abcXYZ019*-._", "abcXYZ019*-._", "abcXYZ019%2A-._"},
      {"a b", "a+b", "a%20b"},
      {"AC/DC & Friends", "AC%2FDC+%26+Friends", "AC%2FDC%20%26%20Friends"},
      {"100%+=?#~!'()", "100%25%2B%3D%3F%23%7E%21%27%28%29", "100%25%2B%3D%3F%23~%21%27%28%29"},
      {"Beyoncé", "Beyonc%C3%A9", "Beyonc%C3%A9"},
      // A dot step is one only as the whole segment.
      {".", ".", "%2E"},
      {"..", "..", "%2E%2E"},
      {"...", "...", "..."},
      {"", "", ""},
  };
  for (const auto& e : table) {
    EXPECT_EQ(form_urlencode_component(e.text), e.form) << e.text;
    EXPECT_EQ(path_segment(e.text), e.segment) << e.text;
  }
  EXPECT_EQ(form_urlencoded({{"track_name", "a b"}, {"q", ""}, {"x y", "&"}}), "track_name=a+b&q=&x+y=%26");
}

}  // namespace
}  // namespace vz::url

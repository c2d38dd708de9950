#pragma once
// Addresses: one reading of URLs (RFC 3986) for every part that decides where a request may go,
// which page a call comes from or what a relative address points at, and the encodings an
// address is built with. An origin is written the way browsers write it: "scheme://host[:port]",
// scheme and host in lower case, an IPv6 host in brackets, the port left out where it is the
// scheme's default.
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vz::url {

struct Url {
  std::string text;      // the whole URL, normalised (percent-encodings kept as they came)
  std::string scheme;    // lower case
  std::string userinfo;  // empty when there is none
  std::string host;      // as written, an IPv6 address in brackets; empty for "file:///x"
  int port = -1;         // as written; -1 when the URL names none
  std::string path;
  std::optional<std::string> query;
  std::optional<std::string> fragment;
  friend bool operator==(const Url&, const Url&) = default;
};

// An absolute URL; the parser's error text for anything else (a relative reference among them).
std::expected<Url, std::string> parse(std::string_view text);

// `reference` resolved against the absolute URL `base`; an absolute reference stands for itself.
// None when either does not parse.
std::optional<Url> resolve(std::string_view base, std::string_view reference);

// The origin of a URL with a host; none for one without (about:blank, data:, file:///x) and for
// what does not parse.
std::optional<std::string> origin(const Url& url);
std::optional<std::string> origin(std::string_view url);

// Both parse, both have a host, and their origins are equal.
bool same_origin(std::string_view a, std::string_view b);

// "scheme:[//host[:port]]path": the URL without its user part, query and fragment, which may carry
// credentials; host and port as written.
std::string without_credentials(const Url& url);

// application/x-www-form-urlencoded: "name=value" pairs joined by "&"; space becomes "+",
// ASCII letters, digits and "*-._" stay, every other byte becomes %XX (upper-case hex).
std::string form_urlencoded(const std::vector<std::pair<std::string, std::string>>& pairs);
std::string form_urlencode_component(std::string_view text);

// One path segment: every byte but the unreserved ones (ASCII letters, digits, "-._~") becomes
// %XX (upper-case hex); "." and ".." are written %2E and %2E%2E so they never act as a step.
std::string path_segment(std::string_view text);

}  // namespace vz::url

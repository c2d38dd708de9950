#include "common/url.hpp"

#include <glib.h>

#include <memory>

#include "common/false_alarm.hpp"
#include "common/text.hpp"

namespace vz::url {
namespace {

using UriPtr = std::unique_ptr<GUri, decltype(&g_uri_unref)>;

// Percent-encodings stay as they came: a path's "%2F" is not a "/" and must not become one.
constexpr GUriFlags kFlags = G_URI_FLAGS_ENCODED;

std::string owned(const char* text) { return text ? text : ""; }

Url from_uri(GUri* uri) {
  Url url;
  const std::unique_ptr<char, decltype(&g_free)> text(g_uri_to_string(uri), g_free);
  url.text = text.get();
  url.scheme = text::ascii_lower(owned(g_uri_get_scheme(uri)));
  url.userinfo = owned(g_uri_get_userinfo(uri));
  url.host = owned(g_uri_get_host(uri));
  // The parser hands an IPv6 address back without the brackets it must be written in.
  if (url.host.find(':') != std::string::npos) url.host = "[" + url.host + "]";
  url.port = g_uri_get_port(uri);
  url.path = owned(g_uri_get_path(uri));
  if (const char* query = g_uri_get_query(uri)) url.query = query;
  if (const char* fragment = g_uri_get_fragment(uri)) url.fragment = fragment;
  return url;
}

std::expected<UriPtr, std::string> parsed(std::string_view text) {
  const std::string owned_text(text);
  GError* error = nullptr;
  UriPtr uri(g_uri_parse(owned_text.c_str(), kFlags, &error), g_uri_unref);
  if (uri) return uri;
  std::string message = error ? error->message : "invalid URL";
  if (error) g_error_free(error);
  return std::unexpected(std::move(message));
}

int default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return -1;
}

}  // namespace

std::expected<Url, std::string> parse(std::string_view text) {
  auto uri = parsed(text);
  if (!uri) return std::unexpected(std::move(uri.error()));
  return from_uri(uri->get());
}

std::optional<Url> resolve(std::string_view base, std::string_view reference) {
  const auto base_uri = parsed(base);
  if (!base_uri) return std::nullopt;
  const std::string owned_reference(reference);
  const UriPtr resolved(g_uri_parse_relative(base_uri->get(), owned_reference.c_str(), kFlags, nullptr),
                        g_uri_unref);
  if (!resolved) return std::nullopt;
  return from_uri(resolved.get());
}

std::optional<std::string> origin(const Url& url) {
  if (url.host.empty()) return std::nullopt;
  std::string out = url.scheme + "://" + text::ascii_lower(url.host);
  // GCC 12's optimiser reads a literal put in front of a temporary string as a copy that may
  // overlap itself: a false alarm.
  VZ_FALSE_ALARM_BEGIN("-Wrestrict")
  if (url.port != -1 && url.port != default_port(url.scheme)) out += ":" + std::to_string(url.port);
  VZ_FALSE_ALARM_END
  return out;
}

std::optional<std::string> origin(std::string_view text) {
  const auto url = parse(text);
  return url ? origin(*url) : std::nullopt;
}

bool same_origin(std::string_view a, std::string_view b) {
  const auto first = origin(a);
  return first && first == origin(b);
}

std::string without_credentials(const Url& url) {
  std::string out = url.scheme + ":";
  if (!url.host.empty()) out += "//" + url.host;
  // GCC 12's optimiser reads a literal put in front of a temporary string as a copy that may
  // overlap itself: a false alarm.
  VZ_FALSE_ALARM_BEGIN("-Wrestrict")
  if (url.port != -1) out += ":" + std::to_string(url.port);
  VZ_FALSE_ALARM_END
  return out + url.path;
}

namespace {

// Percent-encodes every byte but ASCII letters, digits and those in `kept`; with `space_plus` a
// space becomes "+".
std::string percent_encode(std::string_view text, std::string_view kept, bool space_plus) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (const unsigned char c : text) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || kept.find(static_cast<char>(c)) != std::string_view::npos) {
      out.push_back(static_cast<char>(c));
    } else if (space_plus && c == ' ') {
      out.push_back('+');
    } else {
      out.push_back('%');
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 15]);
    }
  }
  return out;
}

}  // namespace

std::string form_urlencode_component(std::string_view text) { return percent_encode(text, "*-._", true); }

std::string path_segment(std::string_view text) {
  if (text == ".") return "%2E";
  if (text == "..") return "%2E%2E";
  return percent_encode(text, "-._~", false);
}

std::string form_urlencoded(const std::vector<std::pair<std::string, std::string>>& pairs) {
  std::string out;
  for (const auto& [name, value] : pairs) {
    if (!out.empty()) out.push_back('&');
    out += form_urlencode_component(name);
    out.push_back('=');
    out += form_urlencode_component(value);
  }
  return out;
}

}  // namespace vz::url

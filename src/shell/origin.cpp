#include "shell/origin.hpp"

#include <glib.h>

#include "common/text.hpp"

namespace vz::shell {

std::string page_url(std::string_view page) {
  std::string url(kAppOrigin);
  if (!page.starts_with('/')) url += '/';
  url += page;
  return url;
}

namespace {

struct Parts {
  std::string scheme;
  std::string host;
  int port = -1;
};

std::optional<Parts> split(std::string_view uri) {
  std::string text(uri);
  gchar* scheme = nullptr;
  gchar* host = nullptr;
  gint port = -1;
  GError* error = nullptr;
  const bool ok = g_uri_split_network(text.c_str(), G_URI_FLAGS_NONE, &scheme, &host, &port, &error);
  std::optional<Parts> parts;
  if (ok && scheme && host && *host) parts = Parts{text::ascii_lower(scheme), text::ascii_lower(host), port};
  g_free(scheme);
  g_free(host);
  if (error) g_error_free(error);
  return parts;
}

}  // namespace

std::optional<std::string> origin_of(std::string_view uri) {
  auto parts = split(uri);
  if (!parts) return std::nullopt;
  std::string origin = parts->scheme + "://" + parts->host;
  if (parts->port != -1) origin += ":" + std::to_string(parts->port);
  return origin;
}

bool is_app_origin(std::string_view uri) {
  auto origin = origin_of(uri);
  return origin && *origin == kAppOrigin;
}

bool is_outside_https(std::string_view uri) {
  auto parts = split(uri);
  return parts && parts->scheme == "https";
}

Navigation navigation_verdict(std::string_view uri, bool user_gesture) {
  if (is_app_origin(uri)) return Navigation::allow;
  // A page never leaves the application origin; a link the user follows to an https page opens
  // in the browser instead, anything else is dropped.
  if (user_gesture && is_outside_https(uri)) return Navigation::open_in_browser;
  return Navigation::block;
}

Navigation new_window_verdict(std::string_view uri) {
  return is_outside_https(uri) ? Navigation::open_in_browser : Navigation::block;
}

}  // namespace vz::shell

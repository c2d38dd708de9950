#pragma once
// A small blocking HTTP client on libcurl's easy interface, for the network executor and the
// download threads. Every request has a connect time-out and a total time-out, verifies TLS
// certificates, and only ever speaks http or https, redirects included. Bodies are either
// collected whole (with a size limit) or streamed through a callback.
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/json.hpp"
#include "common/secret.hpp"

namespace vz::http {

struct Header {
  std::string name;
  std::string value;
};
using Headers = std::vector<Header>;

struct Request {
  std::string url;
  std::string user_agent;  // empty: no User-Agent header
  Headers headers;         // sent as given, after the user agent
  std::chrono::milliseconds connect_timeout{std::chrono::seconds(10)};
  // Whole exchange, body included; zero means no limit (long stream downloads).
  std::chrono::milliseconds total_timeout{std::chrono::seconds(30)};
  // A transfer that receives nothing for about this long fails as timed out; zero: no such check.
  // What a long download uses in place of a total time-out.
  std::chrono::seconds stall_timeout{0};
  bool follow_redirects = true;  // at most 10, http and https only
  // Redirects may lead only to https: a request that carries a credential from an https origin
  // never continues over plain http.
  bool https_redirects_only = false;
  // Redirects may lead only to the first URL's origin (common/url.hpp): a client that talks to one
  // service never fetches from a host the service's answer names.
  bool same_origin_redirects = false;
  // A body collected whole (`get`, `post`, `post_json`) longer than this fails the request as soon
  // as it passes the limit, without holding the rest. Streamed bodies have no limit here.
  size_t max_body_bytes = 8 << 20;
};

struct Response {
  long status = 0;
  Headers headers;  // of the final response, in arrival order
  std::string body;
};

// The value of the first header of that name, ASCII letter case ignored; null when there is none.
const std::string* find_header(const Headers& headers, std::string_view name);

// Adds "Authorization: Bearer {token}". The header holds the token until wipe_headers(); the
// copies a request makes of its headers on the way to libcurl are wiped when it ends.
void add_bearer(Request& request, const SecretBytes& token);
// Zeroes every header value, so that no token outlives the request in memory.
void wipe_headers(Request& request);

inline constexpr std::string_view kOtherOriginRedirect = "redirect to another origin refused";
// "response body larger than N bytes"
std::string body_too_large_text(size_t max_bytes);

// Frees a body's storage; a large one (a megabyte or more) gives its pages back to the system
// first. Without that, each thread's allocator arena keeps the pages of the largest body it has
// collected for the life of the process.
void release_large_buffer(std::string& buffer);
// Appends a piece of a body being collected; once the body is large, the block it outgrows gives
// its pages back as it is released.
void append_body(std::string& body, std::string_view piece);

// Sets up libcurl and the TLS library under it, once: every request calls it first, so nothing is
// set up (nor the TLS library's pages touched) before the first request. The libcurl we build with
// is thread-safe in its global set-up, and the TLS library sets itself up once under its own lock,
// so the first request may come from any thread.
std::expected<void, std::string> global_init();

// GET with the whole body collected. A transport failure (no connection, time-out, refused
// protocol, TLS failure) is an error text; any HTTP status is a response.
std::expected<Response, std::string> get(const Request& request);

// POST of `body`, the whole reply collected; failures as for `get`. The body is typed only by a
// "Content-Type" among the request's headers: an empty one goes out as "Content-Length: 0" and
// nothing more.
std::expected<Response, std::string> post(const Request& request, std::string_view body);

// POST of `body` as compact JSON with "Content-Type: application/json" (after the request's own
// headers), the whole reply collected; failures as for `get`.
std::expected<Response, std::string> post_json(const Request& request, const Json& body);

// A failed request, and whether any of it may have reached the peer: false only when no
// connection was made, so nothing of the request left this process.
struct Failure {
  std::string text;
  bool may_have_arrived = false;
};

// `post_json` for a request that must not be repeated blindly (it moves money): a failure says
// whether the peer may have it.
std::expected<Response, Failure> post_json_once(const Request& request, const Json& body);

// Streamed GET, and streamed POST of `body` (typed as for `post`). `on_response` runs once, as
// soon as the final response's status and headers have arrived, before any body byte is read;
// `on_body` runs for each piece of the body. Either returning false stops the transfer, which then
// ends as `StreamEnd::stopped`.
struct StreamHandlers {
  std::function<bool(long status, const Headers& headers)> on_response;
  std::function<bool(std::string_view piece)> on_body;
};
enum class StreamEnd { complete, stopped };
std::expected<StreamEnd, std::string> get_streamed(const Request& request, const StreamHandlers& handlers);
std::expected<StreamEnd, std::string> post_streamed(const Request& request, std::string_view body,
                                                    const StreamHandlers& handlers);

// The standard reason phrase of a status code ("Not Found"), empty for codes without one.
std::string_view reason_phrase(long status);
// "404 Not Found"; a code without a standard phrase has "<unknown status code>" in its place.
std::string status_text(long status);

}  // namespace vz::http

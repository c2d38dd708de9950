#include "streaming/service.hpp"

#include "common/error_codes.hpp"
#include "common/http.hpp"
#include "common/url.hpp"

namespace vz::streaming {

std::expected<std::string, std::string> fetch(const Service& service, const ServiceRequest& request) {
  http::Request out;
  out.url = service.origin + request.path;
  out.user_agent = std::string(kUserAgent);
  // One deadline for the whole exchange: connecting has no limit of its own below it.
  out.connect_timeout = service.deadline;
  out.total_timeout = service.deadline;
  out.follow_redirects = true;
  if (request.bearer) {
    http::add_bearer(out, *request.bearer);
    // The token came from an https origin: a redirect must not carry the request to plain http.
    const auto origin = url::parse(service.origin);
    out.https_redirects_only = origin && origin->scheme == "https";
  }

  std::optional<long> status;
  std::string body;
  bool too_large = false;
  http::StreamHandlers handlers{
      .on_response =
          [&](long code, const http::Headers&) {
            status = code;
            return code >= 200 && code <= 299;
          },
      .on_body =
          [&](std::string_view piece) {
            // No reply of the service comes near the limit; a longer one (or one that never
            // ends) is cut off there instead of growing with what the peer sends.
            if (body.size() + piece.size() > out.max_body_bytes) {
              too_large = true;
              return false;
            }
            http::append_body(body, piece);
            return true;
          },
  };
  auto end = request.post ? http::post_streamed(out, {}, handlers) : http::get_streamed(out, handlers);
  http::wipe_headers(out);

  const std::string for_url = " for url (" + out.url + ")";
  if (!status) return std::unexpected("error sending request" + for_url);
  if (request.bearer && *status == 401) return std::unexpected(std::string(error_code::kAuthExpired));
  if (*status < 200 || *status > 299) return std::unexpected(std::string(request.error_prefix) + http::status_text(*status));
  if (!end || too_large) {
    http::release_large_buffer(body);
    return std::unexpected("error reading response body" + for_url);
  }
  return body;
}

}  // namespace vz::streaming

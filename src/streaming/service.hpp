#pragma once
// The streaming service's request procedure, shared by its four requests: one new client per call,
// the program's user agent, one 15-second deadline from connecting to the last body byte, at most
// ten redirects, no cookies; the reply judged by its status before the body is read, then read as
// an envelope {data, error} by the strict record rules. Every failure is one error text.
#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "common/build_info.hpp"
#include "common/secret.hpp"
#include "common/strict_record.hpp"

namespace vz::streaming {

inline constexpr std::string_view kUserAgent = build_info::kUserAgent;
inline constexpr std::string_view kDecodeError = "error decoding response body";

struct Service {
  std::string origin;  // scheme and host (and port), no trailing "/"
  std::chrono::milliseconds deadline{std::chrono::seconds(15)};
};

struct ApiError {
  std::string code;
  std::string message;
};

template <class Payload>
struct Envelope {
  std::optional<Payload> data;
  std::optional<ApiError> error;
};

struct ServiceRequest {
  std::string path;  // after the origin, with its query
  bool post = false;  // a POST without a body; else a GET
  // The session's token, sent as "Bearer …"; a request that carries one answers status 401 as
  // "AUTH_EXPIRED".
  const SecretBytes* bearer = nullptr;
  std::string_view error_prefix;  // before "<status> <reason>" for a status outside 200 to 299
};

// Sends the request and answers the whole body of a 2xx reply, or the error text.
std::expected<std::string, std::string> fetch(const Service& service, const ServiceRequest& request);

// The envelope's outcome: its data, else its error's message, else the empty text.
template <class Payload>
std::expected<Payload, std::string> read_reply(std::string_view body) {
  auto envelope = strict::read_text<Envelope<Payload>>(body);
  if (!envelope) return std::unexpected(std::string(kDecodeError));
  if (envelope->data) return std::move(*envelope->data);
  if (envelope->error) return std::unexpected(std::move(envelope->error->message));
  return std::unexpected(std::string());
}

template <class Payload>
std::expected<Payload, std::string> call(const Service& service, const ServiceRequest& request) {
  auto body = fetch(service, request);
  if (!body) return std::unexpected(std::move(body).error());
  return read_reply<Payload>(*body);
}

}  // namespace vz::streaming

template <>
struct vz::strict::Fields<vz::streaming::ApiError> {
  static constexpr std::string_view name = "ApiError";
  static constexpr auto list =
      std::tuple{field<&streaming::ApiError::code>("code"), field<&streaming::ApiError::message>("message")};
};

template <class Payload>
struct vz::strict::Fields<vz::streaming::Envelope<Payload>> {
  static constexpr std::string_view name = "Envelope";
  static constexpr auto list = std::tuple{field<&streaming::Envelope<Payload>::data>("data"),
                                          field<&streaming::Envelope<Payload>::error>("error")};
};

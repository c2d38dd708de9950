/*
 * Carries out the streaming commands by reading the session through the cache's strand, sending
 * one request through call<T> with the session's token as bearer, and reshaping the reply for the
 * front end. A session lookup that fails passes its error through unchanged. A lookup that finds
 * no session gives kAuthRequired to the commands that need a token, but a plain empty answer to
 * cmd_current_jwt. Radio tracks have their artwork addresses checked and resolved against the
 * service origin before they are returned.
 */
#include "streaming/commands.hpp"

#include <memory>
#include <string_view>

#include "common/error_codes.hpp"
#include "common/http.hpp"
#include "common/url.hpp"

namespace vz::streaming {

namespace {

// Two levels of answer: the outer expected fails when the cache itself fails, and the inner
// optional is empty when no one is signed in.
std::expected<std::optional<Session>, std::string> current_session(const Later<SessionCache>& sessions) {
  return sessions.run_and_wait(
      [](SessionCache& cache) -> std::expected<std::optional<Session>, std::string> { return cache.current(); });
}

// An empty list gives an empty string, so a radio request without genres still sends "genres" with
// no value.
std::string join(const std::vector<std::string>& parts, char separator) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out.push_back(separator);
    out += parts[i];
  }
  return out;
}

// The address of a catalogue record's artwork, so that the page draws every cover from the address
// it receives: an absolute http or https address as it stands (any letter case in the scheme), a
// relative reference resolved against the service's base address as RFC 3986 resolves it; none for
// anything else (another scheme, a data URL, an empty or unparsable text).
std::optional<std::string> completed_artwork(const std::string& artwork, const std::string& base) {
  if (artwork.empty()) return std::nullopt;
  std::optional<url::Url> resolved = url::resolve(base, artwork);
  // Checked on the resolved form, so a relative reference is judged by the scheme and host it
  // inherits from the base, and a data URL or another scheme fails here.
  if (!resolved || (resolved->scheme != "http" && resolved->scheme != "https") || resolved->host.empty())
    return std::nullopt;
  // An absolute address that passes the check is returned as the service sent it, not in resolved
  // form; only a reference that does not parse on its own gets the resolved text.
  if (url::parse(artwork)) return artwork;  // absolute: kept as it came
  return std::move(resolved->text);
}

void complete_artwork(StreamingTrack& track, const std::string& base) {
  // A track without artwork keeps none; one whose address fails the checks loses it.
  if (track.artwork_url) track.artwork_url = completed_artwork(*track.artwork_url, base);
}

}  // namespace

std::expected<PairStart, std::string> cmd_start_pair(const Service& service) {
  // Needs no session and sends no bearer token; the reply's data is passed on as it came.
  return call<PairStart>(service, {.path = "/api/desktop/pair", .post = true, .error_prefix = "pair start failed: "});
}

std::expected<AuthStatus, std::string> cmd_authenticate(const Service& service, const Later<SessionCache>& sessions,
                                                        const std::string& pairing_code) {
  auto reply = call<PairResponse>(
      service, {.path = "/api/desktop/pair/" + url::path_segment(pairing_code), .error_prefix = "pair failed: "});
  if (!reply) return reply;
  // All four fields must be present; a "paired" status missing any of them is still answered, but
  // nothing is saved.
  if (reply->status == "paired" && reply->jwt && reply->user_id && reply->expires_at) {
    Session session{SecretBytes(std::string_view(*reply->jwt)), *reply->user_id, *reply->expires_at};
    auto saved = sessions.run_and_wait(
        [session = std::move(session)](SessionCache& cache) mutable { return cache.save(std::move(session)); });
    if (!saved) return std::unexpected(saved.error());
  }
  return reply;
}

std::expected<std::vector<StreamingTrack>, std::string> cmd_random_radio(const Service& service,
                                                                         const Later<SessionCache>& sessions,
                                                                         const std::vector<std::string>& genres,
                                                                         bool exclude_explicit) {
  const auto found = current_session(sessions);
  if (!found) return std::unexpected(found.error());
  const std::optional<Session>& session = *found;
  if (!session) return std::unexpected(std::string(error_code::kAuthRequired));
  // The limit is fixed at 50, and the flag is written as the literal "true" or "false".
  const std::string query = url::form_urlencoded(
      {{"genres", join(genres, ',')}, {"exclude_explicit", exclude_explicit ? "true" : "false"}, {"limit", "50"}});
  auto tracks = call<std::vector<StreamingTrack>>(
      service, {.path = "/api/desktop/radio?" + query, .bearer = &session->jwt, .error_prefix = "radio failed: "});
  if (tracks)
    for (StreamingTrack& track : *tracks) complete_artwork(track, service.origin);
  return tracks;
}

std::expected<std::string, std::string> cmd_track_stream_url(const Service& service,
                                                             const Later<SessionCache>& sessions,
                                                             const std::string& track_id) {
  const auto found = current_session(sessions);
  if (!found) return std::unexpected(found.error());
  const std::optional<Session>& session = *found;
  if (!session) return std::unexpected(std::string(error_code::kAuthRequired));
  auto reply = call<R>(service, {.path = "/api/desktop/stream/" + url::path_segment(track_id),
                                 .bearer = &session->jwt,
                                 .error_prefix = "stream-url failed: "});
  // The request's error is moved out unchanged, prefix included.
  if (!reply) return std::unexpected(std::move(reply).error());
  return std::move(reply->url);
}

std::expected<std::optional<std::string>, std::string> cmd_current_jwt(const Later<SessionCache>& sessions) {
  const auto session = current_session(sessions);
  if (!session) return std::unexpected(session.error());
  // Having no session is a successful empty answer here, not kAuthRequired.
  if (!*session) return std::nullopt;
  // The secret bytes are copied into a plain string for the caller.
  return std::string((*session)->jwt.view());
}

std::expected<void, std::string> cmd_logout(const Later<SessionCache>& sessions) {
  return sessions.run_and_wait([](SessionCache& cache) -> std::expected<void, std::string> {
    // Logging out cannot fail here: the lambda always answers success.
    cache.logout();
    return {};
  });
}

}  // namespace vz::streaming

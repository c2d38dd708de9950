#include "streaming/commands.hpp"

#include <memory>
#include <string_view>

#include "common/error_codes.hpp"
#include "common/http.hpp"
#include "common/url.hpp"

namespace vz::streaming {

namespace {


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
  if (!resolved || (resolved->scheme != "http" && resolved->scheme != "https") || resolved->host.empty())
    return std::nullopt;
  if (url::parse(artwork)) return artwork;  // absolute: kept as it came
  return std::move(resolved->text);
}

void complete_artwork(StreamingTrack& track, const std::string& base) {
  if (track.artwork_url) track.artwork_url = completed_artwork(*track.artwork_url, base);
}

}  // namespace

std::expected<PairStart, std::string> cmd_start_pair(const Service& service) {
  return call<PairStart>(service, {.path = "/api/desktop/pair", .post = true, .error_prefix = "pair start failed: "});
}

std::expected<AuthStatus, std::string> cmd_authenticate(const Service& service, SessionCache& cache,
                                                        const std::string& pairing_code) {
  auto reply = call<PairResponse>(
      service, {.path = "/api/desktop/pair/" + url::path_segment(pairing_code), .error_prefix = "pair failed: "});
  if (!reply) return reply;
  if (reply->status == "paired" && reply->jwt && reply->user_id && reply->expires_at) {
    Session session{SecretBytes(std::string_view(*reply->jwt)), *reply->user_id, *reply->expires_at};
    if (auto saved = save_session(cache.folder(), session, cache.protection()); !saved) return std::unexpected(saved.error());
    cache.replace(std::move(session));
  }
  return reply;
}

std::expected<std::vector<StreamingTrack>, std::string> cmd_random_radio(const Service& service, SessionCache& cache,
                                                                         const std::vector<std::string>& genres,
                                                                         bool exclude_explicit) {
  const auto session = cache.current();
  if (!session) return std::unexpected(std::string(error_code::kAuthRequired));
  const std::string query = url::form_urlencoded(
      {{"genres", join(genres, ',')}, {"exclude_explicit", exclude_explicit ? "true" : "false"}, {"limit", "50"}});
  auto tracks = call<std::vector<StreamingTrack>>(
      service, {.path = "/api/desktop/radio?" + query, .bearer = &session->jwt, .error_prefix = "radio failed: "});
  if (tracks)
    for (StreamingTrack& track : *tracks) complete_artwork(track, service.origin);
  return tracks;
}

std::expected<std::string, std::string> cmd_track_stream_url(const Service& service, SessionCache& cache,
                                                             const std::string& track_id) {
  const auto session = cache.current();
  if (!session) return std::unexpected(std::string(error_code::kAuthRequired));
  auto reply = call<R>(service, {.path = "/api/desktop/stream/" + url::path_segment(track_id),
                                 .bearer = &session->jwt,
                                 .error_prefix = "stream-url failed: "});
  if (!reply) return std::unexpected(std::move(reply).error());
  return std::move(reply->url);
}

std::optional<std::string> cmd_current_jwt(SessionCache& cache) {
  const auto session = cache.current();
  if (!session) return std::nullopt;
  return std::string(session->jwt.view());
}

void cmd_logout(SessionCache& cache) {
  if (const auto path = session_path(cache.folder())) {
    std::error_code ignored;
    std::filesystem::remove(*path, ignored);
  }
  cache.clear();
}

}  // namespace vz::streaming

/*
 * Client for the synced-lyrics web service. Each request is a GET to the service origin plus a
 * path and a form-encoded query, with the shared User-Agent, the service's time-outs, same-origin
 * redirects only, and a cap on reply size. Replies are parsed as JSON with a nesting limit.
 * fetch_synced_lyrics tries the exact lookup first and falls back to the free-text search. The
 * cmd_ wrapper builds a service from an origin alone.
 */
#include "lyrics/lyrics_service.hpp"

#include <cmath>

#include "common/build_info.hpp"
#include "common/http.hpp"
#include "common/url.hpp"
#include "common/json_depth.hpp"
#include "common/numeric.hpp"
#include "common/text.hpp"

namespace vz::lyrics {

namespace {

using Query = std::vector<std::pair<std::string, std::string>>;

std::expected<http::Response, std::string> get(const LyricsService& service, std::string_view path,
                                               const Query& query) {
  // The path starts with '/', which is why the origin carries no trailing slash.
  return http::get({.url = service.origin + std::string(path) + "?" + url::form_urlencoded(query),
                    .user_agent = lyrics_user_agent(),
                    .connect_timeout = service.connect_timeout,
                    .total_timeout = service.total_timeout,
                    .same_origin_redirects = true,
                    .max_body_bytes = kMaxReplyBytes});
}

std::expected<Json, std::string> parse_body(const std::string& body) {
  // Depth-limited first: a reply nested beyond the limit is refused before anything walks it.
  Json value = json_depth::parse<Json>(body);
  if (!value.is_discarded()) return value;
  // The depth-limited parse refused the body but an ordinary parse accepts it, so nesting was the
  // only fault.
  if (Json::accept(body)) return std::unexpected(std::string("error decoding response body: nested too deeply"));
  // The parse is run again only to get the parser's own message.
  try {
    // Parsed again only for the parser's own words: the text fails here.
    const Json rejected = Json::parse(body);
  } catch (const Json::exception& e) {
    return std::unexpected(std::string("error decoding response body: ") + e.what());
  }
  return std::unexpected(std::string("error decoding response body"));
}

LyricsText lyrics_of(const Json& value) {
  // Blank or non-string members come back empty, never as "".
  return {json_string_field(value, "syncedLyrics"), json_string_field(value, "plainLyrics")};
}

}  // namespace

std::optional<std::string> json_string_field(const Json& value, std::string_view key) {
  if (!value.is_object()) return std::nullopt;
  const auto it = value.find(key);
  if (it == value.end() || !it->is_string()) return std::nullopt;
  const auto& s = it->get_ref<const std::string&>();
  if (text::is_blank(s)) return std::nullopt;
  return s;
}

std::string lyrics_user_agent() { return std::string(build_info::kLyricsUserAgent); }

// Example: 90.5 s rounds to 91. Values beyond int64 saturate.
int64_t duration_parameter(double seconds) { return saturate_cast<int64_t>(std::round(seconds)); }

std::expected<LyricsText, std::string> fetch_synced_lyrics(const LyricsService& service, const std::string& title,
                                                           const std::string& artist,
                                                           const std::optional<std::string>& album,
                                                           double duration_seconds) {
  Query exact{{"track_name", title}, {"artist_name", artist}};
  // An empty album is left out of the query instead of being sent as "".
  if (album && !album->empty()) exact.emplace_back("album_name", *album);
  // A duration that rounds to 0 or below, such as 0.4 s, is left out.
  if (const int64_t duration = duration_parameter(duration_seconds); duration > 0)
    exact.emplace_back("duration", std::to_string(duration));

  // Any failure of the exact lookup only means: search instead.
  if (auto res = get(service, "/api/get", exact); res && res->status >= 200 && res->status <= 299) {
    if (auto body = parse_body(res->body)) {
      LyricsText found = lyrics_of(*body);
      if (found.synced || found.plain) return found;
    }
  }

  // The search uses only title and artist, joined by a space. Album and duration play no part.
  auto res = get(service, "/api/search", {{"q", title + " " + artist}});
  // Unlike the exact lookup, search failures are returned as errors.
  if (!res) return std::unexpected(std::move(res.error()));
  auto body = parse_body(res->body);
  if (!body) return std::unexpected(std::move(body.error()));
  // A body that is not an array, or an empty array, means no lyrics, not an error.
  if (!body->is_array() || body->empty()) return LyricsText{};
  for (const auto& element : *body)
    if (json_string_field(element, "syncedLyrics")) return lyrics_of(element);
  // No result has synced lyrics, so the first result's plain lyrics are returned, possibly none.
  return lyrics_of(body->front());
}

std::expected<LyricsText, std::string> cmd_fetch_synced_lyrics(const std::string& origin, const std::string& title,
                                                               const std::string& artist,
                                                               const std::optional<std::string>& album,
                                                               double duration_seconds) {
  // The service is built with the default time-outs of 10 s to connect and 30 s in total.
  return fetch_synced_lyrics({.origin = origin}, title, artist, album, duration_seconds);
}

}  // namespace vz::lyrics

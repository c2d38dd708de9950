#include "lyrics/lyrics_service.hpp"

#include <cmath>
#include <mutex>

#include "common/http.hpp"
#include "common/numeric.hpp"
#include "common/text.hpp"

#ifndef VEVOZODID_LYRICS_ORIGIN
#define VEVOZODID_LYRICS_ORIGIN "https://lrclib.net"
#endif
#ifndef VEVOZODID_MAKER_SITE
#define VEVOZODID_MAKER_SITE "https://vevozodid.app"
#endif

namespace vz::lyrics {

namespace {

std::mutex origin_mutex;
std::string& origin_override() {
  static std::string origin;
  return origin;
}

using Query = std::vector<std::pair<std::string, std::string>>;

std::expected<http::Response, std::string> get(const LyricsService& service, std::string_view path,
                                               const Query& query) {
  return http::get({.url = service.origin + std::string(path) + "?" + http::form_urlencoded(query),
                    .user_agent = lyrics_user_agent(),
                    .connect_timeout = service.connect_timeout,
                    .total_timeout = service.total_timeout});
}

std::expected<Json, std::string> parse_body(const std::string& body) {
  try {
    return Json::parse(body);
  } catch (const Json::exception& e) {
    return std::unexpected(std::string("error decoding response body: ") + e.what());
  }
}

LyricsText lyrics_of(const Json& value) {
  return {json_string_field(value, "syncedLyrics"), json_string_field(value, "plainLyrics")};
}

}  // namespace

Json lyrics_text_to_json(const LyricsText& text) {
  Json j = Json::object();
  j["synced"] = text.synced ? Json(*text.synced) : Json(nullptr);
  j["plain"] = text.plain ? Json(*text.plain) : Json(nullptr);
  return j;
}

std::optional<std::string> json_string_field(const Json& value, std::string_view key) {
  if (!value.is_object()) return std::nullopt;
  const auto it = value.find(key);
  if (it == value.end() || !it->is_string()) return std::nullopt;
  const auto& s = it->get_ref<const std::string&>();
  if (text::is_blank(s)) return std::nullopt;
  return s;
}

LyricsService lyrics_service() {
  std::lock_guard lock(origin_mutex);
  const std::string& o = origin_override();
  return {.origin = o.empty() ? std::string(VEVOZODID_LYRICS_ORIGIN) : o};
}

void set_lyrics_origin(std::string origin) {
  while (origin.ends_with('/')) origin.pop_back();
  std::lock_guard lock(origin_mutex);
  origin_override() = std::move(origin);
}

std::string lyrics_user_agent() { return std::string("VevoZodid/0.1 (") + VEVOZODID_MAKER_SITE + ")"; }

int64_t duration_parameter(double seconds) { return saturate_cast<int64_t>(std::round(seconds)); }

std::expected<LyricsText, std::string> fetch_synced_lyrics(const LyricsService& service, const std::string& title,
                                                           const std::string& artist,
                                                           const std::optional<std::string>& album,
                                                           double duration_seconds) {
  Query exact{{"track_name", title}, {"artist_name", artist}};
  if (album && !album->empty()) exact.emplace_back("album_name", *album);
  if (const int64_t duration = duration_parameter(duration_seconds); duration > 0)
    exact.emplace_back("duration", std::to_string(duration));

  // Any failure of the exact lookup only means: search instead.
  if (auto res = get(service, "/api/get", exact); res && res->status >= 200 && res->status <= 299) {
    if (auto body = parse_body(res->body)) {
      LyricsText found = lyrics_of(*body);
      if (found.synced || found.plain) return found;
    }
  }

  auto res = get(service, "/api/search", {{"q", title + " " + artist}});
  if (!res) return std::unexpected(std::move(res.error()));
  auto body = parse_body(res->body);
  if (!body) return std::unexpected(std::move(body.error()));
  if (!body->is_array() || body->empty()) return LyricsText{};
  for (const auto& element : *body)
    if (json_string_field(element, "syncedLyrics")) return lyrics_of(element);
  return lyrics_of(body->front());
}

std::expected<Json, std::string> cmd_fetch_synced_lyrics(const std::string& title, const std::string& artist,
                                                         const std::optional<std::string>& album,
                                                         double duration_seconds) {
  auto text = fetch_synced_lyrics(lyrics_service(), title, artist, album, duration_seconds);
  if (!text) return std::unexpected(std::move(text.error()));
  return lyrics_text_to_json(*text);
}

}  // namespace vz::lyrics

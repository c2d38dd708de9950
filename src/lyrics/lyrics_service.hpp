#pragma once
// Client of the public synced-lyrics web service: an exact lookup by title, artist, album and
// duration, then a free-text search when that gives nothing usable.
#include <chrono>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "common/json.hpp"
#include "common/record.hpp"

namespace vz::lyrics {

struct LyricsText {
  std::optional<std::string> synced;
  std::optional<std::string> plain;
};
VZ_RECORD(LyricsText, synced, plain)

// The member `key` of an object when it is a string with something besides white space, untrimmed.
std::optional<std::string> json_string_field(const Json& value, std::string_view key);

// A search answers a few results with their lyrics: a few hundred KiB at the most.
inline constexpr size_t kMaxReplyBytes = 4 << 20;

struct LyricsService {
  std::string origin;  // scheme, host and port, without a trailing "/"
  std::chrono::milliseconds connect_timeout{std::chrono::seconds(10)};
  std::chrono::milliseconds total_timeout{std::chrono::seconds(30)};
};

// The User-Agent of every request.
std::string lyrics_user_agent();

// The "duration" query value: rounded half away from zero, saturated to 64 bits, NaN giving 0.
int64_t duration_parameter(double seconds);

std::expected<LyricsText, std::string> fetch_synced_lyrics(const LyricsService& service, const std::string& title,
                                                           const std::string& artist,
                                                           const std::optional<std::string>& album,
                                                           double duration_seconds);

// "cmd_fetch_synced_lyrics": the service at `origin`, with the default time-outs.
std::expected<LyricsText, std::string> cmd_fetch_synced_lyrics(const std::string& origin, const std::string& title,
                                                               const std::string& artist,
                                                               const std::optional<std::string>& album,
                                                               double duration_seconds);

}  // namespace vz::lyrics

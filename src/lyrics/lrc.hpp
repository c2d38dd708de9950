#pragma once
// Time-synced lyrics in the LRC format, kept in a sidecar file next to the audio file:
// the parser (pure) and the sidecar's load and save.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/record.hpp"

namespace vz::lyrics {

struct LyricLine {
  uint64_t timestamp_ms = 0;
  std::string text;  // trimmed, may be empty
};
VZ_RECORD(LyricLine, timestamp_ms, text)

enum class LyricsSource { EmbeddedId3, Sidecar, Server, Manual };
VZ_ENUM_TEXT(LyricsSource, {{LyricsSource::EmbeddedId3, "EmbeddedId3"},
                            {LyricsSource::Sidecar, "Sidecar"},
                            {LyricsSource::Server, "Server"},
                            {LyricsSource::Manual, "Manual"}})

struct LyricsDoc {
  std::vector<LyricLine> lines;  // ascending by time, equal times in file order
  LyricsSource source = LyricsSource::Sidecar;
};
VZ_RECORD(LyricsDoc, lines, source)

// The timed lines of an LRC text; none when no line carries a valid time tag.
std::optional<LyricsDoc> parse_lrc(std::string_view text);

// The audio path with its file name's extension replaced by "lrc" (appended when there is none).
std::string sidecar_path(std::string_view audio_path);

// Lyrics of even a long track take a few hundred KiB; a larger sidecar is not lyrics.
inline constexpr size_t kMaxSidecarBytes = 4 << 20;

// Reads and parses the sidecar of an audio path. Only absolute paths name files: anything else,
// such as a catalogue track id, has no sidecar; nor does a sidecar that is no regular file or
// larger than kMaxSidecarBytes.
std::optional<LyricsDoc> load_sidecar_lrc(std::string_view audio_path);

inline constexpr std::string_view kNotAFile = "can only save lyrics next to a file";

// Writes `lrc` unchanged into the sidecar of `track_path` and answers the sidecar's path.
std::expected<std::string, std::string> save_sidecar_lrc(std::string_view track_path, std::string_view lrc);

}  // namespace vz::lyrics

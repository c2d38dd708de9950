/*
 * Turns LRC text into time-ordered lyric lines and reads and writes the sidecar file that holds
 * it. parse_lrc splits the text into lines, hands each to parse_line, which keeps only lines that
 * start with a "[minutes:seconds.fraction]" tag and turns that tag into milliseconds, then sorts
 * what it kept by time. load_sidecar_lrc derives the sidecar path, reads it with a size cap,
 * requires valid UTF-8, and parses it. save_sidecar_lrc writes the given text unchanged to that
 * same path through an atomic write.
 */
#include "lyrics/lrc.hpp"

#include <algorithm>
#include <filesystem>
#include <limits>

#include "common/files.hpp"
#include "common/text.hpp"

namespace vz::lyrics {

namespace {

// One or more ASCII digits after an optional single "+", within 64 bits.
std::optional<uint64_t> unsigned_decimal(std::string_view s, size_t* digits = nullptr) {
  // The sign is dropped before the empty check, so "+" alone is refused.
  if (s.starts_with('+')) s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  uint64_t value = 0;
  for (const char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    const uint64_t d = static_cast<uint64_t>(c - '0');
    // Refuses any digit that would push value * 10 + d past the 64-bit maximum, before the
    // multiplication can wrap.
    if (value > (std::numeric_limits<uint64_t>::max() - d) / 10) return std::nullopt;
    value = value * 10 + d;
  }
  if (digits) *digits = s.size();
  return value;
}

// Fraction digits name tenths, hundredths or thousandths; digits past the third are dropped.
uint64_t fraction_ms(uint64_t value, size_t digits) {
  // Examples: "5" gives 500 ms, "50" gives 500, "500" gives 500, and "5009" gives 500 because the
  // fourth digit is divided away.
  if (digits == 1) return value * 100;
  if (digits == 2) return value * 10;
  for (size_t i = 3; i < digits; ++i) value /= 10;
  return value;
}

std::optional<LyricLine> parse_line(std::string_view line) {
  if (line.empty() || line.front() != '[') return std::nullopt;
  const size_t close = line.find(']');
  if (close == std::string_view::npos) return std::nullopt;
  // Only the first ']' ends the tag, so a second tag such as "[00:02]" stays in the words.
  const std::string_view tag = line.substr(1, close - 1);
  const std::string_view words = text::trim(line.substr(close + 1));

  const size_t colon = tag.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  const auto minutes = unsigned_decimal(tag.substr(0, colon));
  std::string_view rest = tag.substr(colon + 1);
  // Without a dot the fraction stays 0 ms. Seconds are not capped at 59, so "[0:75]" gives 75000
  // ms.
  std::optional<uint64_t> fraction = 0;
  size_t fraction_digits = 0;
  const size_t dot = rest.find('.');
  if (dot != std::string_view::npos) {
    fraction = unsigned_decimal(rest.substr(dot + 1), &fraction_digits);
    rest = rest.substr(0, dot);
  }
  const auto seconds = unsigned_decimal(rest);
  if (!minutes || !seconds || !fraction) return std::nullopt;

  // A time beyond 64 bits of milliseconds cannot be placed; such a tag is not a time.
  uint64_t ms = 0, part = 0;
  // Trace: "[01:02.5] hi" gives 1 * 60000 + 2 * 1000 + 500 = 62500 ms with the text "hi".
  if (__builtin_mul_overflow(*minutes, uint64_t{60'000}, &ms)) return std::nullopt;
  if (__builtin_mul_overflow(*seconds, uint64_t{1000}, &part) || __builtin_add_overflow(ms, part, &ms))
    return std::nullopt;
  if (__builtin_add_overflow(ms, fraction_ms(*fraction, fraction_digits), &ms)) return std::nullopt;
  return LyricLine{ms, std::string(words)};
}

bool is_absolute(std::string_view path) { return !path.empty() && path.front() == '/'; }

}  // namespace

std::optional<LyricsDoc> parse_lrc(std::string_view text) {
  LyricsDoc doc;
  size_t start = 0;
  // The `<=` and the break let the text after the last newline, or the whole text when there is
  // none, be parsed as a final line.
  while (start <= text.size()) {
    const size_t nl = text.find('\n', start);
    std::string_view line = text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
    // A '\r' is stripped only from lines that end in '\n'.
    if (nl != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    if (auto parsed = parse_line(line)) doc.lines.push_back(std::move(*parsed));
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
  if (doc.lines.empty()) return std::nullopt;
  // The stable sort keeps lines with equal times in file order.
  std::stable_sort(doc.lines.begin(), doc.lines.end(),
                   [](const LyricLine& a, const LyricLine& b) { return a.timestamp_ms < b.timestamp_ms; });
  return doc;
}

std::string sidecar_path(std::string_view audio_path) {
  std::filesystem::path p{std::string(audio_path)};
  // Example: "/music/a.flac" becomes "/music/a.lrc".
  p.replace_extension("lrc");
  return p.string();
}

std::optional<LyricsDoc> load_sidecar_lrc(std::string_view audio_path) {
  // Relative paths are refused before anything touches the file system.
  if (!is_absolute(audio_path)) return std::nullopt;
  auto content = files::read_regular_file(sidecar_path(audio_path), kMaxSidecarBytes);
  if (!content || !text::is_valid_utf8(*content)) return std::nullopt;
  return parse_lrc(*content);
}

std::expected<std::string, std::string> save_sidecar_lrc(std::string_view track_path, std::string_view lrc) {
  const std::filesystem::path p{std::string(track_path)};
  // A path with no extension is refused here, even though sidecar_path would simply append ".lrc".
  if (!is_absolute(track_path) || !p.has_extension()) return std::unexpected(std::string(kNotAFile));
  const std::string target = sidecar_path(track_path);
  if (auto written = files::atomic_write(target, lrc); !written) return std::unexpected(written.error());
  return text::lossy_utf8(target);
}

}  // namespace vz::lyrics

#include "library/scan.hpp"

#include <algorithm>
#include <filesystem>

#include "common/log.hpp"
#include "common/text.hpp"
#include "common/text_case.hpp"
#include "library/walker.hpp"
#include "metadata/reader.hpp"

namespace vz::library {

namespace {

std::string_view file_name(std::string_view path) {
  const size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Where the extension starts, as file names are commonly split: after the last ".", where a name
// whose only "." is its first character has none. npos without an extension.
size_t extension_dot(std::string_view name) {
  const size_t dot = name.rfind('.');
  return (dot == 0 || name == "..") ? std::string_view::npos : dot;
}

// `path` as the file system spells it (for the stem), read through its text form.
LibraryTrack track_for(const std::string& path) {
  const std::string path_text = text::lossy_utf8(path);
  LibraryTrack t{path_text, title_from_file_stem(path), "Unknown artist", "", 0};
  auto m = metadata::read_track_metadata(path_text, false);
  if (!m) return t;
  if (m->title && !m->title->empty()) t.title = *m->title;
  if (m->artist && !m->artist->empty()) t.artist = *m->artist;
  if (m->album) t.album = *m->album;
  t.duration_seconds = m->duration_seconds;
  return t;
}

}  // namespace

std::string title_from_file_stem(std::string_view path) {
  const std::string_view name = file_name(path);
  const std::string_view stem = name.substr(0, extension_dot(name));
  if (!text::is_valid_utf8(stem)) return "Unknown";
  return std::string(stem);
}

bool compare_library_tracks(const LibraryTrack& a, const LibraryTrack& b) {
  if (int c = text::unicode_lower(a.artist).compare(text::unicode_lower(b.artist)); c != 0) return c < 0;
  if (int c = text::unicode_lower(a.album).compare(text::unicode_lower(b.album)); c != 0) return c < 0;
  return text::unicode_lower(a.title) < text::unicode_lower(b.title);
}

void sort_library_tracks(std::vector<LibraryTrack>& tracks) {
  struct Keyed {
    std::string artist, album, title;
    size_t index;
  };
  std::vector<Keyed> keyed;
  keyed.reserve(tracks.size());
  for (size_t i = 0; i < tracks.size(); ++i)
    keyed.push_back({text::unicode_lower(tracks[i].artist), text::unicode_lower(tracks[i].album),
                     text::unicode_lower(tracks[i].title), i});
  std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
    if (int c = a.artist.compare(b.artist); c != 0) return c < 0;
    if (int c = a.album.compare(b.album); c != 0) return c < 0;
    return a.title < b.title;
  });
  std::vector<LibraryTrack> sorted;
  sorted.reserve(tracks.size());
  for (const auto& k : keyed) sorted.push_back(std::move(tracks[k.index]));
  tracks = std::move(sorted);
}

bool has_audio_extension(std::string_view path) {
  const std::string_view name = file_name(path);
  const size_t dot = extension_dot(name);
  if (dot == std::string_view::npos) return false;
  const std::string_view ext = name.substr(dot + 1);
  if (!text::is_valid_utf8(ext)) return false;
  const std::string lower = text::ascii_lower(ext);
  return std::ranges::find(kAudioExtensions, std::string_view(lower)) != std::end(kAudioExtensions);
}

std::vector<LibraryTrack> scan_folder(const std::string& folder) {
  std::vector<LibraryTrack> tracks;
  walk(
      folder,
      [&](const WalkEntry& entry) {
        if (entry.kind != EntryKind::file) return true;
        // The cap is checked before the extension: any regular file met after the last track ends the walk.
        if (tracks.size() >= kMaxFiles) {
          log::target(log::kLibrary)->warn("library scan hit MAX_FILES ({}); truncating", kMaxFiles);
          return false;
        }
        if (!has_audio_extension(entry.path)) return true;
        tracks.push_back(track_for(entry.path));
        return true;
      },
      kOpenFolderLimit);
  sort_library_tracks(tracks);
  return tracks;
}

}  // namespace vz::library

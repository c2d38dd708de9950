#pragma once
// The tags of one audio file as the rest of the program sees them, and how they are chosen from
// what the tag reader found. Everything here is pure: no files, no TagLib.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/record.hpp"

namespace vz::metadata {

struct TrackMetadata {
  std::optional<std::string> title;
  std::optional<std::string> artist;
  std::optional<std::string> album;
  double duration_seconds = 0;
  std::optional<std::string> artwork_data_url;
  std::optional<std::string> lyrics;
};

VZ_RECORD(TrackMetadata, title, artist, album, duration_seconds, artwork_data_url, lyrics)

enum class TagKind { id3v1, id3v2, ape, vorbis_comments, mp4_ilst, riff_info, aiff_text };

enum class ItemKey { track_title, track_artist, album_title, lyrics };

struct TagItem {
  ItemKey key;
  std::optional<std::string> text;  // none: the value is binary data or a locator
};

// A picture's MIME type as the reader classifies it: one of the known image types, some other
// type given as text, or none at all.
struct MimeType {
  enum class Kind { png, jpeg, tiff, bmp, gif, other, none };
  Kind kind = Kind::none;
  std::string other;  // for Kind::other

  static MimeType from_text(std::string_view text);
  static MimeType from_image_bytes(std::string_view bytes);  // by the image's own signature
};

struct Picture {
  MimeType mime;
  std::string bytes;
};

struct Tag {
  TagKind kind;
  std::vector<Picture> pictures;  // in stored order
  std::vector<TagItem> items;     // in stored order, duplicates kept
};

// What the reader found in one file.
struct TaggedFile {
  std::vector<Tag> tags;  // in the reader's order
  TagKind preferred;      // depends on the audio format alone
  uint64_t duration_secs = 0;
  uint32_t duration_nanos = 0;
};

// The text put between "data:" and ";base64," for a picture.
std::string mime_text(const MimeType& mime);
std::string picture_data_url(const Picture& picture);

TrackMetadata build_track_metadata(const TaggedFile& file, bool with_artwork);

}  // namespace vz::metadata

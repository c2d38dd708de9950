/*
 * Builds the TrackMetadata a caller receives from one TaggedFile. It uses only a single tag: the
 * first one of the preferred kind, or failing that the first tag in the file. From that tag it
 * takes the first item of each key and its first picture, encoded as a base64 data URL. It also
 * converts MIME texts and image leading bytes into MimeType values and back again.
 */
#include "metadata/track_metadata.hpp"

#include <sodium.h>

#include "common/text.hpp"

namespace vz::metadata {

namespace {

// The first item with that key decides; a non-text value hides any later item of the same key.
std::optional<std::string> first_text(const Tag& tag, ItemKey key) {
  for (const auto& item : tag.items)
    if (item.key == key) return item.text;
  return std::nullopt;
}

// libsodium's encoded length counts a terminating NUL. So 3 input bytes give len 5, and the string
// is cut back to 4 characters.
std::string base64(std::string_view bytes) {
  const size_t len = sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  std::string out(len, '\0');
  sodium_bin2base64(out.data(), len, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.resize(len - 1);  // the encoder's terminating NUL
  return out;
}

}  // namespace

MimeType MimeType::from_text(std::string_view text) {
  if (text.empty()) return {};
  if (text == "image/png") return {Kind::png, {}};
  if (text == "image/jpeg") return {Kind::jpeg, {}};
  if (text == "image/tiff") return {Kind::tiff, {}};
  if (text == "image/bmp") return {Kind::bmp, {}};
  if (text == "image/gif") return {Kind::gif, {}};
  return {Kind::other, std::string(text)};
}

// The kind is recognised only from leading signature bytes; data that matches none of them gives
// the default MimeType.
MimeType MimeType::from_image_bytes(std::string_view b) {
  if (b.starts_with("\x89PNG\r\n\x1a\n")) return {Kind::png, {}};
  if (b.starts_with("\xff\xd8\xff")) return {Kind::jpeg, {}};
  if (b.starts_with("GIF87a") || b.starts_with("GIF89a")) return {Kind::gif, {}};
  if (b.starts_with("BM")) return {Kind::bmp, {}};
  if (b.starts_with(std::string_view("II*\0", 4)) || b.starts_with(std::string_view("MM\0*", 4)))
    return {Kind::tiff, {}};
  return {};
}

std::string mime_text(const MimeType& mime) {
  switch (mime.kind) {
    case MimeType::Kind::png: return "image/png";
    case MimeType::Kind::jpeg: return "image/jpeg";
    case MimeType::Kind::tiff: return "image/tiff";
    case MimeType::Kind::bmp: return "image/bmp";
    case MimeType::Kind::gif: return "image/gif";
    case MimeType::Kind::other: return mime.other;
    // A picture whose type was never learned is labelled as JPEG, so the data URL always carries
    // some image type.
    case MimeType::Kind::none: return "image/jpeg";
  }
  return "image/jpeg";
}

std::string picture_data_url(const Picture& picture) {
  return "data:" + mime_text(picture.mime) + ";base64," + base64(picture.bytes);
}

TrackMetadata build_track_metadata(const TaggedFile& file, bool with_artwork) {
  TrackMetadata m;
  // For example, 61 seconds and 234,000,000 nanoseconds give 61.234.
  m.duration_seconds =
      static_cast<double>(file.duration_secs) + static_cast<double>(file.duration_nanos) / 1'000'000'000.0;

  const Tag* chosen = nullptr;
  for (const auto& tag : file.tags)
    if (tag.kind == file.preferred) {
      chosen = &tag;
      break;
    }
  if (!chosen && !file.tags.empty()) chosen = &file.tags.front();
  // With no tags at all, only the duration is filled in.
  if (!chosen) return m;

  if (with_artwork && !chosen->pictures.empty()) m.artwork_data_url = picture_data_url(chosen->pictures.front());
  m.title = first_text(*chosen, ItemKey::track_title);
  m.artist = first_text(*chosen, ItemKey::track_artist);
  m.album = first_text(*chosen, ItemKey::album_title);
  auto lyrics = first_text(*chosen, ItemKey::lyrics);
  // Lyrics that are present but blank are dropped, whereas an empty title, artist or album is
  // passed through as it stands.
  if (lyrics && !text::is_blank(*lyrics)) m.lyrics = std::move(lyrics);
  return m;
}

}  // namespace vz::metadata

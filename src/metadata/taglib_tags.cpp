/*
 * Turns TagLib's ID3v2, ID3v1, RIFF INFO and MP4 tags into the reader's own Tag values, each
 * marked with its TagKind. Items keep the order in which each function visits the frames or
 * fields. Pictures are copied only when with_pictures is set. It also fills a TaggedFile's
 * duration from TagLib's audio properties.
 */
#include "metadata/taglib_tags.hpp"

#include <taglib/attachedpictureframe.h>
#include <taglib/unsynchronizedlyricsframe.h>

#include <algorithm>

namespace vz::metadata {

std::string utf8(const TagLib::String& s) { return s.to8Bit(true); }
std::string bytes_of(const TagLib::ByteVector& v) { return std::string(v.data(), v.size()); }

// Frames are taken in TagLib's frame-list order with duplicates kept, so a later consumer that
// takes the first item of a key sees the first such frame in the tag.
Tag from_id3v2(const TagLib::ID3v2::Tag& id3, bool with_pictures) {
  Tag tag{TagKind::id3v2, {}, {}};
  for (const TagLib::ID3v2::Frame* frame : id3.frameList()) {
    const TagLib::ByteVector id = frame->frameID();
    if (id == "TIT2") tag.items.push_back({ItemKey::track_title, utf8(frame->toString())});
    else if (id == "TPE1") tag.items.push_back({ItemKey::track_artist, utf8(frame->toString())});
    else if (id == "TALB") tag.items.push_back({ItemKey::album_title, utf8(frame->toString())});
    else if (id == "USLT") {
      // A frame carrying this ID that TagLib did not parse as a lyrics frame fails the cast and is
      // skipped rather than read as plain text.
      if (auto* uslt = dynamic_cast<const TagLib::ID3v2::UnsynchronizedLyricsFrame*>(frame))
        tag.items.push_back({ItemKey::lyrics, utf8(uslt->text())});
    } else if (id == "APIC" && with_pictures) {
      if (auto* apic = dynamic_cast<const TagLib::ID3v2::AttachedPictureFrame*>(frame))
        tag.pictures.push_back({MimeType::from_text(utf8(apic->mimeType())), bytes_of(apic->picture())});
    }
  }
  return tag;
}

// ID3v1 has no lyrics or pictures, so only the three text fields can become items.
Tag from_id3v1(const TagLib::ID3v1::Tag& id3) {
  Tag tag{TagKind::id3v1, {}, {}};
  // Unset ID3v1 fields are blank padding, not values.
  if (!id3.title().isEmpty()) tag.items.push_back({ItemKey::track_title, utf8(id3.title())});
  if (!id3.artist().isEmpty()) tag.items.push_back({ItemKey::track_artist, utf8(id3.artist())});
  if (!id3.album().isEmpty()) tag.items.push_back({ItemKey::album_title, utf8(id3.album())});
  return tag;
}

// An INFO field that is absent or empty adds no item, so a later item of the same key cannot be
// hidden by an empty one.
Tag from_info(const TagLib::RIFF::Info::Tag& info) {
  Tag tag{TagKind::riff_info, {}, {}};
  const auto add = [&](const char* id, ItemKey key) {
    const TagLib::String value = info.fieldText(id);
    if (!value.isEmpty()) tag.items.push_back({key, utf8(value)});
  };
  add("INAM", ItemKey::track_title);
  add("IART", ItemKey::track_artist);
  add("IPRD", ItemKey::album_title);
  return tag;
}

Tag from_mp4(const TagLib::MP4::Tag& mp4, bool with_pictures) {
  Tag tag{TagKind::mp4_ilst, {}, {}};
  const auto add = [&](const char* atom, ItemKey key) {
    const TagLib::String name(atom, TagLib::String::Latin1);
    if (!mp4.contains(name)) return;
    const TagLib::StringList texts = mp4.item(name).toStringList();
    // An atom that is present but holds no text still adds an item with no text: downstream, that
    // item decides the key and hides any later value.
    if (texts.isEmpty()) tag.items.push_back({key, std::nullopt});
    else tag.items.push_back({key, utf8(texts.front())});
  };
  add("\251nam", ItemKey::track_title);
  add("\251ART", ItemKey::track_artist);
  add("\251alb", ItemKey::album_title);
  add("\251lyr", ItemKey::lyrics);
  if (with_pictures && mp4.contains("covr")) {
    for (const auto& art : mp4.item("covr").toCoverArtList()) {
      MimeType mime;
      switch (art.format()) {
        case TagLib::MP4::CoverArt::PNG: mime.kind = MimeType::Kind::png; break;
        case TagLib::MP4::CoverArt::JPEG: mime.kind = MimeType::Kind::jpeg; break;
        case TagLib::MP4::CoverArt::BMP: mime.kind = MimeType::Kind::bmp; break;
        case TagLib::MP4::CoverArt::GIF: mime.kind = MimeType::Kind::gif; break;
        // A cover format not listed here leaves the MIME type at its default; mime_text later
        // turns that into a JPEG type.
        default: break;
      }
      tag.pictures.push_back({mime, bytes_of(art.data())});
    }
  }
  return tag;
}

void add_flac_pictures(Tag& tag, const TagLib::List<TagLib::FLAC::Picture*>& pictures, bool with_pictures) {
  if (!with_pictures) return;
  for (const TagLib::FLAC::Picture* p : pictures)
    tag.pictures.push_back({MimeType::from_text(utf8(p->mimeType())), bytes_of(p->data())});
}

// Negative lengths are clamped to zero. For example, 61234 ms gives 61 seconds and 234 * 1,000,000
// = 234,000,000 nanoseconds.
void add_duration(TaggedFile& out, const TagLib::AudioProperties* props) {
  if (!props) return;
  const int ms = std::max(props->lengthInMilliseconds(), 0);
  out.duration_secs = static_cast<uint64_t>(ms / 1000);
  out.duration_nanos = static_cast<uint32_t>(ms % 1000) * 1'000'000u;
}

}  // namespace vz::metadata

/*
 * Parsers for tags read straight from bytes: Vorbis comment blocks, the FLAC metadata block that
 * holds one, APE tags found from their footer, AIFF text chunks, and an ADTS frame walk that
 * yields a duration. Lengths read from the data are checked against the bytes available. A parse
 * stops at the first inconsistency and either keeps what it has or returns nothing. Only title,
 * artist, album and lyrics keys become items.
 */
#include "metadata/raw_tags.hpp"

#include "common/text.hpp"

namespace vz::metadata {

namespace {

// Callers must make sure four bytes exist at i.
uint32_t le32(std::string_view s, size_t i) {
  const auto b = [&](size_t k) { return static_cast<uint32_t>(static_cast<unsigned char>(s[i + k])); };
  return b(0) | (b(1) << 8) | (b(2) << 16) | (b(3) << 24);
}
uint32_t be32(std::string_view s, size_t i) {
  const auto b = [&](size_t k) { return static_cast<uint32_t>(static_cast<unsigned char>(s[i + k])); };
  return (b(0) << 24) | (b(1) << 16) | (b(2) << 8) | b(3);
}

// The item a Vorbis comment or APE key names (ASCII letter case ignored), if it is one we read.
std::optional<ItemKey> item_key_of(std::string_view key) {
  const std::string k = text::ascii_lower(key);
  if (k == "title") return ItemKey::track_title;
  if (k == "artist") return ItemKey::track_artist;
  if (k == "album") return ItemKey::album_title;
  if (k == "lyrics") return ItemKey::lyrics;
  return std::nullopt;
}

}  // namespace

// The layout is a 32-bit little-endian vendor length, the vendor string, a 32-bit count, then
// entries of a length followed by "KEY=value". A vendor length of 5 puts the count at offset 9 and
// the first entry's length at 13.
std::vector<TagItem> vorbis_comment_items(std::string_view b) {
  std::vector<TagItem> items;
  if (b.size() < 8) return items;
  const uint64_t vendor = le32(b, 0);
  // vendor is 64-bit, so 4 + vendor cannot wrap.
  size_t pos = 4 + vendor;
  if (pos + 4 > b.size()) return items;
  const uint32_t count = le32(b, pos);
  pos += 4;
  // The loop ends at the stated count or when no 4-byte length is left, so an overstated count
  // stops at the data's end.
  for (uint32_t i = 0; i < count && pos + 4 <= b.size(); ++i) {
    const uint64_t len = le32(b, pos);
    pos += 4;
    if (len > b.size() - pos) break;
    const std::string_view entry = b.substr(pos, len);
    pos += len;
    const size_t eq = entry.find('=');
    // Entries without "=" or with an empty key are skipped. Repeated keys are all kept, in order.
    if (eq == std::string_view::npos || eq == 0) continue;
    if (auto key = item_key_of(entry.substr(0, eq)))
      items.push_back({*key, text::lossy_utf8(entry.substr(eq + 1))});
  }
  return items;
}

// Walks metadata blocks from just after the 4-byte marker. Each block has a type byte with the
// last-block flag in its top bit, then a 24-bit big-endian length. Type 4 is returned as its body:
// header 84 00 00 20 is the last block, type 4, 32 bytes long.
std::optional<std::string> flac_vorbis_comment_block(ByteReader& src, uint64_t start) {
  uint64_t pos = start + 4;
  const uint64_t end = src.size();
  for (;;) {
    const std::string header = src.read(pos, 4);
    if (header.size() < 4) return std::nullopt;
    const auto first = static_cast<unsigned char>(header[0]);
    const uint32_t len = be32(header, 0) & 0xFFFFFF;
    pos += 4;
    // A length running past the end of the data means no block.
    if (len > end - pos) return std::nullopt;
    if ((first & 0x7F) == 4) return src.read(pos, len);
    if (first & 0x80) return std::nullopt;  // that was the last block
    pos += len;
  }
}

std::optional<Tag> read_ape_tag(ByteReader& src, bool with_pictures, uint64_t* starts_at) {
  const uint64_t size = src.size();
  // The footer sits at the very end, or just before an ID3v1 tag: one read covers both places.
  const uint64_t tail_at = size >= 160 ? size - 160 : 0;
  const std::string tail = src.read(tail_at, static_cast<size_t>(size - tail_at));
  uint64_t end = size;
  // When the last 128 bytes start with "TAG", the footer is looked for just before them.
  if (size >= 128 && std::string_view(tail).substr(tail.size() - 128, 3) == "TAG") end = size - 128;
  // The 32-byte footer must lie inside the tail already read; with an ID3v1 tag that takes 128 +
  // 32 = 160 bytes.
  if (end < 32 || end - 32 < tail_at) return std::nullopt;
  const std::string_view footer = std::string_view(tail).substr(end - 32 - tail_at, 32);
  if (!footer.starts_with("APETAGEX")) return std::nullopt;
  const uint64_t tag_size = le32(footer, 12);  // items and footer, not the header
  const uint32_t count = le32(footer, 16);
  // tag_size counts the items plus the footer, so a value under 32 leaves no footer. A value
  // larger than the bytes before end cannot fit.
  if (tag_size < 32 || tag_size > end) return std::nullopt;
  if (starts_at) {
    // Bit 31 of the footer's flags marks a 32-byte header before the items, and starts_at then
    // includes it. For example, end 1000 and tag_size 200 with a header give 768.
    const bool has_header = (le32(footer, 20) & 0x80000000u) != 0;
    *starts_at = end - tag_size - (has_header && end - tag_size >= 32 ? 32 : 0);
  }
  // The items run from end - tag_size and stop short of the footer.
  const std::string body = src.read(end - tag_size, tag_size - 32);

  Tag tag{TagKind::ape, {}, {}};
  size_t pos = 0;
  // Each item is a 32-bit value length, 32-bit flags, a NUL-ended key, then the value.
  for (uint32_t i = 0; i < count && pos + 8 <= body.size(); ++i) {
    const uint64_t value_len = le32(body, pos);
    const uint32_t flags = le32(body, pos + 4);
    pos += 8;
    const size_t key_end = body.find('\0', pos);
    if (key_end == std::string::npos) break;
    const std::string key = text::ascii_lower(std::string_view(body).substr(pos, key_end - pos));
    pos = key_end + 1;
    if (value_len > body.size() - pos) break;
    const std::string_view value = std::string_view(body).substr(pos, value_len);
    pos += value_len;

    // Bits 1 and 2 of the flags give the value type: 0 is text, 1 is binary.
    const bool is_text = ((flags >> 1) & 3) == 0;
    const bool is_binary = ((flags >> 1) & 3) == 1;
    // A binary item whose key starts with "cover art", such as "cover art (front)", becomes a
    // picture. When pictures are not wanted, its bytes have already been stepped over.
    if (is_binary && key.starts_with("cover art")) {
      if (!with_pictures) continue;
      // A description ended by NUL, then the image itself.
      const size_t nul = value.find('\0');
      const std::string_view image = nul == std::string_view::npos ? value : value.substr(nul + 1);
      tag.pictures.push_back({MimeType::from_image_bytes(image), std::string(image)});
      continue;
    }
    const std::optional<ItemKey> item_key = item_key_of(key);
    if (!item_key) continue;
    // A known key with a non-text value is still recorded, with no value.
    if (is_text) tag.items.push_back({*item_key, text::lossy_utf8(value)});
    else tag.items.push_back({*item_key, std::nullopt});
  }
  return tag;
}

// Walks the FORM's chunks, bounded by both its stated size + 8 and the data's size. NAME and AUTH
// become title and artist. The "(c) ", ANNO and COMT chunks only mark the tag as present, so a
// file with just ANNO yields a tag with no items.
std::optional<Tag> read_aiff_text_chunks(ByteReader& src) {
  const std::string form = src.read(0, 12);
  if (form.size() < 12 || !form.starts_with("FORM")) return std::nullopt;
  const uint64_t end = std::min<uint64_t>(src.size(), uint64_t{be32(form, 4)} + 8);
  Tag tag{TagKind::aiff_text, {}, {}};
  bool found = false;
  uint64_t pos = 12;
  while (pos + 8 <= end) {
    const std::string header = src.read(pos, 8);
    if (header.size() < 8) break;
    const std::string_view id = std::string_view(header).substr(0, 4);
    const uint64_t len = be32(header, 4);
    pos += 8;
    if (len > end - pos) break;
    if (id == "NAME" || id == "AUTH") {
      found = true;
      tag.items.push_back({id == "NAME" ? ItemKey::track_title : ItemKey::track_artist,
                           text::lossy_utf8(src.read(pos, len))});
    } else if (id == "(c) " || id == "ANNO" || id == "COMT") {
      found = true;
    }
    // Chunks are padded to an even length: a 5-byte body advances 6 bytes past its 8-byte header.
    pos += len + (len & 1);
  }
  if (!found) return std::nullopt;
  return tag;
}

// Walks frames from start while each header is valid, counting raw data blocks of 1024 samples.
// The sample rate is taken from the first frame only.
std::optional<AdtsDuration> adts_duration(ByteReader& src, uint64_t start) {
  static constexpr uint32_t rates[] = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                       22050, 16000, 12000, 11025, 8000,  7350};
  const uint64_t size = src.size();
  uint64_t pos = start, blocks = 0;
  uint32_t rate = 0;
  // Frame headers are read in batches; most frames are a few hundred bytes long.
  std::string window;
  uint64_t window_at = 0;
  while (pos + 7 <= size) {
    // A header that crosses the window's end triggers a fresh 64 KiB read at pos. A read of under
    // 7 bytes ends the walk.
    if (pos < window_at || pos + 7 > window_at + window.size()) {
      window = src.read(pos, 64 * 1024);
      window_at = pos;
      if (window.size() < 7) break;
    }
    const std::string_view h = std::string_view(window).substr(pos - window_at, 7);
    const auto b = [&](size_t i) { return static_cast<unsigned>(static_cast<unsigned char>(h[i])); };
    if (b(0) != 0xFF || (b(1) & 0xF6) != 0xF0) break;
    const unsigned rate_index = (b(2) >> 2) & 15;
    if (rate_index >= 13) break;
    if (rate == 0) rate = rates[rate_index];
    // The 13-bit frame length spans bytes 3 to 5 and includes the header; a length under 7 would
    // not move past it.
    const uint64_t frame_len = ((b(3) & 3) << 11) | (b(4) << 3) | (b(5) >> 5);
    if (frame_len < 7) break;
    // The low two bits of byte 6 hold the block count minus one.
    blocks += (b(6) & 3) + 1;
    pos += frame_len;
  }
  if (rate == 0) return std::nullopt;
  const uint64_t samples = blocks * 1024;
  // For example, 430 blocks at 44100 Hz are 440320 samples: 9 s, with 43420 samples left over,
  // which is 43420 * 10^9 / 44100 = 984580498 ns.
  return AdtsDuration{samples / rate, static_cast<uint32_t>((samples % rate) * 1'000'000'000ull / rate)};
}

}  // namespace vz::metadata

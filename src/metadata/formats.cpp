/*
 * Pure checks that decide an audio format from a file name or from bytes already read: an
 * extension table, ID3v2 tag sizing, sniffing by magic bytes with a fallback scan for MPEG and
 * ADTS frame headers, Ogg codec detection from the first page's packet, and the tag kind each
 * format prefers. None of them reads a stream; callers pass the name or the bytes.
 */
#include "metadata/formats.hpp"

#include "common/text.hpp"

namespace vz::metadata {

std::optional<AudioFormat> format_from_extension(std::string_view extension) {
  struct Entry { std::string_view ext; AudioFormat format; };
  static constexpr Entry table[] = {
      {"mp3", AudioFormat::mpeg},     {"mp2", AudioFormat::mpeg},       {"mp1", AudioFormat::mpeg},
      {"aac", AudioFormat::aac},      {"flac", AudioFormat::flac},      {"ogg", AudioFormat::ogg_vorbis},
      {"oga", AudioFormat::ogg_vorbis}, {"opus", AudioFormat::ogg_opus}, {"spx", AudioFormat::ogg_speex},
      {"m4a", AudioFormat::mp4},      {"m4b", AudioFormat::mp4},        {"m4p", AudioFormat::mp4},
      {"m4r", AudioFormat::mp4},      {"m4v", AudioFormat::mp4},        {"mp4", AudioFormat::mp4},
      {"3g2", AudioFormat::mp4},      {"wav", AudioFormat::wav},        {"aif", AudioFormat::aiff},
      {"aiff", AudioFormat::aiff},    {"aifc", AudioFormat::aiff},      {"afc", AudioFormat::aiff},
      {"ape", AudioFormat::ape},      {"mpc", AudioFormat::mpc},        {"mp+", AudioFormat::mpc},
      {"mpp", AudioFormat::mpc},      {"wv", AudioFormat::wavpack},
  };
  // The table is compared with a lowered copy, so "MP3" matches. The extension is expected without
  // its dot: ".mp3" finds nothing.
  const std::string lower = text::ascii_lower(extension);
  for (const auto& e : table)
    if (e.ext == lower) return e.format;
  return std::nullopt;
}

// Size bytes 6 to 9 are synchsafe, 7 bits each, so any byte with its top bit set means no tag. For
// example, 00 00 02 01 gives 2 << 7 | 1 = 257, plus the 10-byte header gives 267, and a set footer
// flag in byte 5 adds 10 more.
size_t id3v2_size(std::string_view h) {
  if (h.size() < 10 || !h.starts_with("ID3")) return 0;
  const auto b = [&](size_t i) { return static_cast<unsigned char>(h[i]); };
  if (b(6) & 0x80 || b(7) & 0x80 || b(8) & 0x80 || b(9) & 0x80) return 0;
  size_t size = (size_t{b(6)} << 21) | (size_t{b(7)} << 14) | (size_t{b(8)} << 7) | b(9);
  size += 10;
  if (b(5) & 0x10) size += 10;  // footer
  return size;
}

namespace {

// Needs 4 bytes in view and the 11-bit sync. It then rejects version value 1, layer value 0,
// bitrate index 15 and sample-rate index 3.
bool is_mpeg_frame(std::string_view h, size_t i) {
  if (i + 4 > h.size()) return false;
  const auto b1 = static_cast<unsigned char>(h[i + 1]), b2 = static_cast<unsigned char>(h[i + 2]);
  if (static_cast<unsigned char>(h[i]) != 0xFF || (b1 & 0xE0) != 0xE0) return false;
  const int version = (b1 >> 3) & 3, layer = (b1 >> 1) & 3;
  const int bitrate = b2 >> 4, rate = (b2 >> 2) & 3;
  return version != 1 && layer != 0 && bitrate != 15 && rate != 3;
}

// Needs the whole 7-byte header. Mask 0xF6 demands the 12-bit sync and zero layer bits, ignoring
// the ID and protection bits. The sampling index must be below 13, the length of adts_duration's
// rate table.
bool is_adts_frame(std::string_view h, size_t i) {
  if (i + 7 > h.size()) return false;
  const auto b1 = static_cast<unsigned char>(h[i + 1]), b2 = static_cast<unsigned char>(h[i + 2]);
  return static_cast<unsigned char>(h[i]) == 0xFF && (b1 & 0xF6) == 0xF0 && ((b2 >> 2) & 15) < 13;
}

}  // namespace

// Byte 26 is the page's segment count, and that many table bytes follow. The first packet
// therefore starts at 27 + count: one segment puts it at 28. A page cut before that point, or an
// unknown codec, gives nullopt.
std::optional<AudioFormat> sniff_ogg(std::string_view page) {
  if (page.size() < 27 || !page.starts_with("OggS")) return std::nullopt;
  const size_t segments = static_cast<unsigned char>(page[26]);
  const size_t start = 27 + segments;
  if (page.size() < start) return std::nullopt;
  const std::string_view packet = page.substr(start);
  if (packet.starts_with("\x01vorbis")) return AudioFormat::ogg_vorbis;
  if (packet.starts_with("OpusHead")) return AudioFormat::ogg_opus;
  if (packet.starts_with("Speex   ")) return AudioFormat::ogg_speex;
  if (packet.starts_with("\x7f" "FLAC")) return AudioFormat::ogg_flac;
  return std::nullopt;
}

// Magic bytes are tested first, and an "OggS" start returns the Ogg result even when it is
// nullopt. Only a head with no magic match reaches the frame scan.
std::optional<AudioFormat> sniff_format(std::string_view h) {
  if (h.starts_with("fLaC")) return AudioFormat::flac;
  if (h.starts_with("OggS")) return sniff_ogg(h);
  if (h.size() >= 12 && h.substr(4, 4) == "ftyp") return AudioFormat::mp4;
  if (h.starts_with("MAC ")) return AudioFormat::ape;
  if (h.starts_with("MPCK") || h.starts_with("MP+")) return AudioFormat::mpc;
  if (h.starts_with("wvpk")) return AudioFormat::wavpack;
  if (h.size() >= 12 && h.starts_with("RIFF") && h.substr(8, 4) == "WAVE") return AudioFormat::wav;
  if (h.size() >= 12 && h.starts_with("FORM") && (h.substr(8, 4) == "AIFF" || h.substr(8, 4) == "AIFC"))
    return AudioFormat::aiff;
  // Frame-based streams may follow some junk; a frame counts only when its header is plausible.
  for (size_t i = 0; i < h.size() && i <= 4096; ++i) {
    if (is_mpeg_frame(h, i)) return AudioFormat::mpeg;
    if (is_adts_frame(h, i)) return AudioFormat::aac;
  }
  return std::nullopt;
}

// Every enum value has a case. The trailing return is reached only for a value outside the enum.
TagKind preferred_tag_kind(AudioFormat format) {
  switch (format) {
    case AudioFormat::mpeg:
    case AudioFormat::aac:
    case AudioFormat::wav:
    case AudioFormat::aiff: return TagKind::id3v2;
    case AudioFormat::flac:
    case AudioFormat::ogg_vorbis:
    case AudioFormat::ogg_opus:
    case AudioFormat::ogg_speex:
    case AudioFormat::ogg_flac: return TagKind::vorbis_comments;
    case AudioFormat::mp4: return TagKind::mp4_ilst;
    case AudioFormat::ape:
    case AudioFormat::mpc:
    case AudioFormat::wavpack: return TagKind::ape;
  }
  return TagKind::id3v2;
}

}  // namespace vz::metadata

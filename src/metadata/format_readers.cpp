/*
 * Turns a ReadInput into a TaggedFile: read_format finds the row for the input's format in
 * kReaders, and that reader checks the stream's structure, collects its tags in file order and
 * adds the duration. Readers built on TagLib file classes get the stream rewound to its start. APE
 * tags, Vorbis comment blocks, AIFF text chunks and ADTS durations are parsed from the input's
 * byte reader instead. A structural failure returns the kMalformed message; a format with no row
 * returns kUnknownContent.
 */
#include "metadata/format_readers.hpp"

#include <taglib/aifffile.h>
#include <taglib/apefile.h>
#include <taglib/flacfile.h>
#include <taglib/id3v1tag.h>
#include <taglib/id3v2framefactory.h>
#include <taglib/id3v2tag.h>
#include <taglib/mp4file.h>
#include <taglib/mpcfile.h>
#include <taglib/oggflacfile.h>
#include <taglib/opusfile.h>
#include <taglib/speexfile.h>
#include <taglib/vorbisfile.h>
#include <taglib/wavfile.h>
#include <taglib/wavpackfile.h>

#include "metadata/reader.hpp"
#include "metadata/taglib_tags.hpp"

namespace vz::metadata {

namespace {

using Result = std::expected<TaggedFile, std::string>;

// One error message for every structural failure in the readers below.
Result malformed() { return std::unexpected(std::string(kMalformed)); }

Result read_aac(ReadInput& in) {
  // An ADTS stream must have a valid frame header right after the leading ID3v2 tags, or it is
  // malformed.
  const auto duration = adts_duration(in.src, in.leading.end);
  if (!duration) return malformed();
  TaggedFile out{{}, preferred_tag_kind(in.format)};
  // The leading ID3v2 tag is parsed from offset 0 of the raw file and pushed ahead of any APE and
  // ID3v1 tag, so tags keep file order.
  if (in.leading.id3v2)
    out.tags.push_back(
        from_id3v2(TagLib::ID3v2::Tag(&in.file, 0, TagLib::ID3v2::FrameFactory::instance()), in.with_pictures));
  if (auto ape = read_ape_tag(in.src, in.with_pictures)) out.tags.push_back(std::move(*ape));
  const uint64_t size = in.src.size();
  // An ID3v1 tag is the last 128 bytes when they start with "TAG". The size check keeps those
  // bytes clear of the leading tags: a 200-byte file with a 100-byte leading tag has no room for
  // one, since 200 < 228.
  if (size >= 128 + in.leading.end && in.src.read(size - 128, 3) == "TAG")
    out.tags.push_back(from_id3v1(TagLib::ID3v1::Tag(&in.file, static_cast<long>(size - 128))));
  out.duration_secs = duration->secs;
  out.duration_nanos = duration->nanos;
  return out;
}

Result read_flac(ReadInput& in) {
  // TagLib looks for the stream's marker anywhere after a leading ID3v2 tag.
  const auto marker = find_marker_after(in.src, "fLaC", in.leading.end);
  if (!marker) return malformed();
  // The last argument asks TagLib to read the audio properties, which the duration comes from.
  TagLib::FLAC::File file(in.rewound(), TagLib::ID3v2::FrameFactory::instance(), true);
  if (!file.isValid()) return malformed();
  TaggedFile out{{}, preferred_tag_kind(in.format)};
  if (file.hasID3v2Tag()) out.tags.push_back(from_id3v2(*file.ID3v2Tag(), in.with_pictures));
  // The comment block is taken from the raw bytes after the marker, so its items go through
  // vorbis_comment_items' key mapping.
  auto block = flac_vorbis_comment_block(in.src, *marker);
  // A Vorbis tag is built even without a comment block, so FLAC pictures alone still produce one.
  Tag vorbis{TagKind::vorbis_comments, {}, block ? vorbis_comment_items(*block) : std::vector<TagItem>{}};
  add_flac_pictures(vorbis, file.pictureList(), in.with_pictures);
  // Whether the tag is there does not depend on whether its pictures were copied.
  if (block || !file.pictureList().isEmpty()) out.tags.push_back(std::move(vorbis));
  if (file.hasID3v1Tag()) out.tags.push_back(from_id3v1(*file.ID3v1Tag()));
  add_duration(out, file.audioProperties());
  return out;
}

// The comment packet of an Ogg stream without its codec's packet prefix.
std::string ogg_comment_block(TagLib::Ogg::File& file, AudioFormat format) {
  // Packet 1 is the stream's second packet. Speex matches no case and keeps prefix 0, so its whole
  // packet is read as the block.
  std::string packet = bytes_of(file.packet(1));
  size_t prefix = 0;
  if (format == AudioFormat::ogg_vorbis) prefix = 7;       // "\x03vorbis"
  else if (format == AudioFormat::ogg_opus) prefix = 8;    // "OpusTags"
  else if (format == AudioFormat::ogg_flac) prefix = 4;    // metadata block header
  // A packet shorter than its prefix yields an empty block, which vorbis_comment_items turns into
  // no items.
  return packet.size() >= prefix ? packet.substr(prefix) : std::string();
}

template <class OggFile>
Result read_ogg(ReadInput& in) {
  // TagLib finds the first page from the start and, for the duration, the last from the end.
  if (!find_marker_after(in.src, "OggS", 0)) return malformed();
  // The last page is searched for back from the end, but not into the leading tags. When none is
  // found, TagLib is told not to read audio properties.
  const bool last_page = marker_before(in.src, "OggS", in.leading.end, in.src.size());
  OggFile file(in.rewound(), last_page);
  if (!file.isValid()) return malformed();
  TaggedFile out{{}, preferred_tag_kind(in.format)};
  // TagLib's XiphComment only marks the tag as present: its items come from the raw comment
  // packet, and its pictures from TagLib's list.
  if (TagLib::Ogg::XiphComment* xiph = file.tag()) {
    Tag tag{TagKind::vorbis_comments, {}, vorbis_comment_items(ogg_comment_block(file, in.format))};
    add_flac_pictures(tag, xiph->pictureList(), in.with_pictures);
    out.tags.push_back(std::move(tag));
  }
  add_duration(out, file.audioProperties());
  return out;
}

Result read_mp4(ReadInput& in) {
  // true asks for audio properties. MP4 tags and the duration both come from TagLib.
  TagLib::MP4::File file(in.rewound(), true);
  if (!file.isValid()) return malformed();
  TaggedFile out{{}, preferred_tag_kind(in.format)};
  if (file.hasMP4Tag()) out.tags.push_back(from_mp4(*file.tag(), in.with_pictures));
  add_duration(out, file.audioProperties());
  return out;
}

Result read_wav(ReadInput& in) {
  TagLib::RIFF::WAV::File file(in.rewound(), true);
  if (!file.isValid()) return malformed();
  TaggedFile out{{}, preferred_tag_kind(in.format)};
  if (file.hasID3v2Tag()) out.tags.push_back(from_id3v2(*file.ID3v2Tag(), in.with_pictures));
  // A WAV file can carry both an ID3v2 chunk and an INFO chunk; both are kept, ID3v2 first.
  if (file.hasInfoTag()) out.tags.push_back(from_info(*file.InfoTag()));
  add_duration(out, file.audioProperties());
  return out;
}

Result read_aiff(ReadInput& in) {
  TagLib::RIFF::AIFF::File file(in.rewound(), true);
  if (!file.isValid()) return malformed();
  TaggedFile out{{}, preferred_tag_kind(in.format)};
  if (file.hasID3v2Tag()) out.tags.push_back(from_id3v2(*file.tag(), in.with_pictures));
  // AIFF text chunks are parsed from the raw bytes, apart from TagLib's file.
  if (auto text = read_aiff_text_chunks(in.src)) out.tags.push_back(std::move(*text));
  add_duration(out, file.audioProperties());
  return out;
}

// Shared by APE, Musepack and WavPack, whose tags are an APE tag and an ID3v1 tag. read_properties
// is passed to TagLib as its flag for reading audio properties.
template <class ApeFamilyFile>
Result read_ape_family(ReadInput& in, bool read_properties) {
  ApeFamilyFile file(in.rewound(), read_properties);
  if (!file.isValid()) return malformed();
  TaggedFile out{{}, preferred_tag_kind(in.format)};
  // TagLib's hasAPETag only gates the raw parse; read_ape_tag can still find nothing.
  if (file.hasAPETag())
    if (auto ape = read_ape_tag(in.src, in.with_pictures)) out.tags.push_back(std::move(*ape));
  if (file.hasID3v1Tag()) out.tags.push_back(from_id3v1(*file.ID3v1Tag()));
  add_duration(out, file.audioProperties());
  return out;
}

Result read_ape(ReadInput& in) {
  // The stream's descriptor is looked for after a leading ID3v2 tag, for the duration.
  return read_ape_family<TagLib::APE::File>(in, find_marker_after(in.src, "MAC ", in.leading.end).has_value());
}

Result read_mpc(ReadInput& in) { return read_ape_family<TagLib::MPC::File>(in, true); }

// TagLib's WavPack reader walks the blocks from the start by each header's size plus 8, summed in
// 32 bits: a block without samples whose size is 2^32 - 8 steps by nothing, and the walk reads that
// header forever. Walked here first the same way; such a chain is no WavPack stream.
bool wavpack_walk_ends(StreamBytes& src) {
  constexpr unsigned kFinalBlock = 0x1000;
  uint64_t offset = 0;
  for (;;) {
    const std::string h = src.read(offset, 32);
    // The walk ends as a finished chain at the first offset without a full 32-byte header starting
    // "wvpk", which includes the end of the stream.
    if (h.size() < 32 || !h.starts_with("wvpk")) break;
    const TagLib::ByteVector header(h.data(), 32);
    // The little-endian block size sits at byte 4 and the sample count at byte 20; the flags word
    // at byte 24 is read below.
    const unsigned size = header.toUInt(4, false), samples = header.toUInt(20, false);
    // A block with samples ends the walk when its size is out of range or it has the final flag. A
    // block without samples never ends it.
    if (samples != 0 && (size < 24 || size > 1048576 || (header.toUInt(24, false) & kFinalBlock) != 0)) break;
    // The sum stays in 32 bits, as in TagLib's walk. A block size of 24 steps 32 bytes to the next
    // header; a size of 2^32 - 4 wraps to a step of 4.
    const unsigned step = size + 8;
    if (step == 0) return false;
    offset += step;
  }
  return true;
}

Result read_wavpack(ReadInput& in) {
  if (!wavpack_walk_ends(in.src)) return malformed();
  return read_ape_family<TagLib::WavPack::File>(in, true);
}

struct FormatReader {
  AudioFormat format;
  Result (*read)(ReadInput&);
};

// read_format scans this table in order and takes the first matching row. Each of the 13 formats
// has exactly one row.
constexpr FormatReader kReaders[] = {
    {AudioFormat::mpeg, read_mpeg},
    {AudioFormat::aac, read_aac},
    {AudioFormat::flac, read_flac},
    {AudioFormat::ogg_vorbis, read_ogg<TagLib::Ogg::Vorbis::File>},
    {AudioFormat::ogg_opus, read_ogg<TagLib::Ogg::Opus::File>},
    {AudioFormat::ogg_speex, read_ogg<TagLib::Ogg::Speex::File>},
    {AudioFormat::ogg_flac, read_ogg<TagLib::Ogg::FLAC::File>},
    {AudioFormat::mp4, read_mp4},
    {AudioFormat::wav, read_wav},
    {AudioFormat::aiff, read_aiff},
    {AudioFormat::ape, read_ape},
    {AudioFormat::mpc, read_mpc},
    {AudioFormat::wavpack, read_wavpack},
};

}  // namespace

// Returns the matched reader's result unchanged.
std::expected<TaggedFile, std::string> read_format(ReadInput& in) {
  for (const FormatReader& r : kReaders)
    if (r.format == in.format) return r.read(in);
  return std::unexpected(std::string(kUnknownContent));
}

}  // namespace vz::metadata

// MPEG audio: the ID3v2, APE and ID3v1 tags, each read once, and the duration from TagLib's frame
// classes over the audio alone. The frames are found here with bounded searches that skip to each
// 0xFF byte and ask TagLib's frame header whether it is one; TagLib's own searches step a byte at
// a time over the whole file, through any tag in their way.
#include <taglib/id3v1tag.h>
#include <taglib/id3v2framefactory.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/mpegheader.h>
#include <taglib/mpegproperties.h>
#include <taglib/xingheader.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>

#include "metadata/format_readers.hpp"
#include "metadata/reader.hpp"
#include "metadata/taglib_tags.hpp"

namespace vz::metadata {

namespace {

// The two bytes TagLib's searches take for the start of a frame header.
bool is_frame_sync(unsigned char b1, unsigned char b2) { return b1 == 0xFF && b2 != 0xFF && (b2 & 0xE0) == 0xE0; }

// What TagLib's searches ask of a frame header: valid, and another one right after its frame.
bool frame_at(TagLib::File& file, long at) { return TagLib::MPEG::Header(&file, at, true).isValid(); }

// The first frame that starts in [from, to) of `audio` (the stream `file` reads).
std::optional<long> first_frame(ReadOnlyStream& audio, TagLib::File& file, long from, long to) {
  for (long at = from, block = static_cast<long>(next_search_block(0)); at < to;
       block = static_cast<long>(next_search_block(static_cast<size_t>(block)))) {
    // One byte more, for the second byte of a sync that starts in the block's last byte.
    const long starts_here = std::min(block - 1, to - at);
    const std::string_view bytes = audio.view(static_cast<uint64_t>(at), static_cast<size_t>(starts_here + 1));
    // Copied: the header checks read the stream, which may move what a view shows.
    const std::string block_bytes(bytes);
    const auto* d = reinterpret_cast<const unsigned char*>(block_bytes.data());
    const size_t n = block_bytes.size(), starts = std::min<size_t>(n, static_cast<size_t>(starts_here));
    for (size_t i = 0; i < starts; ++i) {
      const void* ff = std::memchr(d + i, 0xFF, starts - i);
      if (!ff) break;
      i = static_cast<size_t>(static_cast<const unsigned char*>(ff) - d);
      if (i + 1 < n && is_frame_sync(d[i], d[i + 1]) && frame_at(file, at + static_cast<long>(i)))
        return at + static_cast<long>(i);
    }
    if (n <= starts) break;  // the end of the stream
    at += starts_here;
  }
  return std::nullopt;
}

// Whether a frame starts in [from, to) of `frames` (the stream `file` reads), searched from the end.
bool frame_within(ReadOnlyStream& frames, TagLib::File& file, long from, long to) {
  for (long end = to, block = static_cast<long>(next_search_block(0)); end > from;
       block = static_cast<long>(next_search_block(static_cast<size_t>(block)))) {
    const long at = std::max(from, end - (block - 1));
    // One byte more, as above; copied for the same reason.
    const std::string block_bytes(frames.view(static_cast<uint64_t>(at), static_cast<size_t>(end - at + 1)));
    const auto* d = reinterpret_cast<const unsigned char*>(block_bytes.data());
    const size_t n = block_bytes.size();
    for (size_t i = std::min<size_t>(n, static_cast<size_t>(end - at)); i > 0;) {
      const void* ff = ::memrchr(d, 0xFF, i);
      if (!ff) break;
      i = static_cast<size_t>(static_cast<const unsigned char*>(ff) - d);
      if (i + 1 < n && is_frame_sync(d[i], d[i + 1]) && frame_at(file, at + static_cast<long>(i))) return true;
    }
    end = at;
  }
  return false;
}

// Whether the first frame holds a Xing, Info or VBRI header that TagLib takes the length from:
// then the length needs no last frame.
bool states_its_length(TagLib::File& frames) {
  const TagLib::MPEG::Header first(&frames, 0, false);
  if (first.frameLength() <= 0 || first.samplesPerFrame() <= 0 || first.sampleRate() <= 0) return false;
  frames.seek(0);
  return TagLib::MPEG::XingHeader(frames.readBlock(static_cast<unsigned long>(first.frameLength()))).isValid();
}

}  // namespace

std::expected<TaggedFile, std::string> read_mpeg(ReadInput& in) {
  const uint64_t size = in.src.size(), start = in.leading.end;
  // The tags at the end bound the audio.
  uint64_t audio_end = size;
  const bool has_id3v1 = size >= start + 128 && in.src.read(size - 128, 3) == "TAG";
  if (has_id3v1) audio_end -= 128;
  uint64_t ape_start = audio_end;
  std::optional<Tag> ape = read_ape_tag(in.src, in.with_pictures, &ape_start);
  if (ape) audio_end = std::min(audio_end, ape_start);

  // TagLib accepts a file without a single MPEG frame; that is not an audio stream.
  if (audio_end <= start) return std::unexpected(std::string(kMalformed));
  WindowStream audio_stream(in.stream, start, audio_end);
  RawFile audio(&audio_stream);
  const long length = static_cast<long>(audio_end - start);
  const std::optional<long> first = first_frame(audio_stream, audio, 0, std::min(length, static_cast<long>(kSearchReach)));
  if (!first) return std::unexpected(std::string(kMalformed));

  TaggedFile out{{}, preferred_tag_kind(in.format)};
  const auto factory = TagLib::ID3v2::FrameFactory::instance();
  if (in.leading.id3v2) out.tags.push_back(from_id3v2(TagLib::ID3v2::Tag(&in.file, 0, factory), in.with_pictures));
  if (ape) out.tags.push_back(std::move(*ape));
  if (has_id3v1) out.tags.push_back(from_id3v1(TagLib::ID3v1::Tag(&in.file, static_cast<long>(size - 128))));

  // TagLib's frame classes over the audio from its first frame: their look for an ID3v2 tag ends
  // there at once. Without a length header the length comes from the last frame, which TagLib
  // looks for back from the end: only when one is there to find.
  WindowStream frames_stream(in.stream, start + static_cast<uint64_t>(*first), audio_end);
  frames_stream.seek(0);
  TagLib::MPEG::File frames(&frames_stream, factory, false);
  if (!frames.isValid()) return out;
  const long frames_length = length - *first;
  if (states_its_length(frames) ||
      frame_within(frames_stream, frames, std::max(0L, frames_length - static_cast<long>(kSearchReach)), frames_length)) {
    const TagLib::MPEG::Properties properties(&frames);
    add_duration(out, &properties);
  }
  return out;
}

}  // namespace vz::metadata

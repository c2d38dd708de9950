#pragma once
// Hand-written readers for what TagLib does not give us the way we need it: Vorbis comments with
// their empty values and order kept, APEv2 items in file order with their cover pictures, AIFF
// text chunks, and the duration of an ADTS AAC stream. They read through a ByteReader, so they run
// over files and over bytes held in memory alike.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "metadata/track_metadata.hpp"

namespace vz::metadata {

class ByteReader {
 public:
  virtual ~ByteReader() = default;
  virtual uint64_t size() = 0;
  // Up to n bytes at offset; fewer at the end.
  virtual std::string read(uint64_t offset, size_t n) = 0;
};

// The items of a Vorbis comment block (vendor string, count, "KEY=value" entries), every entry
// kept in order, empty values included.
std::vector<TagItem> vorbis_comment_items(std::string_view block);

// The VORBIS_COMMENT metadata block of a native FLAC stream whose "fLaC" marker is at `start`.
std::optional<std::string> flac_vorbis_comment_block(ByteReader& src, uint64_t start);

// An APEv2 (or APEv1) tag at the end of the stream, before an ID3v1 tag if there is one; its
// cover pictures only when asked for. `starts_at`, when given, learns where the tag (its header,
// when it has one) starts.
std::optional<Tag> read_ape_tag(ByteReader& src, bool with_pictures = true, uint64_t* starts_at = nullptr);

// The NAME and AUTH text chunks of an AIFF file; none when the file has no text chunk.
std::optional<Tag> read_aiff_text_chunks(ByteReader& src);

// Duration of the ADTS frames starting at `start`, read from the frame headers.
struct AdtsDuration {
  uint64_t secs = 0;
  uint32_t nanos = 0;
};
std::optional<AdtsDuration> adts_duration(ByteReader& src, uint64_t start);

}  // namespace vz::metadata

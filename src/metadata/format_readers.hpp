#pragma once
// One reader per audio format, each over a read-only stream of the whole file (or of the bytes the
// process holds), chosen from a table by the format.
#include <expected>
#include <string>

#include "metadata/formats.hpp"
#include "metadata/streams.hpp"
#include "metadata/track_metadata.hpp"

namespace vz::metadata {

// What every format's reader works from: the stream, its raw bytes, a TagLib file over it for
// TagLib's tag classes, and the leading ID3v2 tags, read once.
struct ReadInput {
  ReadInput(ReadOnlyStream& s, AudioFormat f, bool pictures)
      : stream(s), format(f), with_pictures(pictures), src(s), file(&s), leading(read_leading_tags(src)) {}
  // The stream at its start, where TagLib's file classes expect it (RIFF reads from there).
  ReadOnlyStream* rewound() {
    stream.seek(0);
    return &stream;
  }
  ReadOnlyStream& stream;
  AudioFormat format;
  bool with_pictures;
  StreamBytes src;
  RawFile file;
  LeadingTags leading;
};

std::expected<TaggedFile, std::string> read_format(ReadInput& in);

// MPEG audio has a reader of its own (mpeg_reader.cpp).
std::expected<TaggedFile, std::string> read_mpeg(ReadInput& in);

}  // namespace vz::metadata

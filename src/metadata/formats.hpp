#pragma once
// Which audio format a file holds: by its name's extension (files on disk) or by its first bytes
// (audio held in memory). Pure.
#include <cstdint>
#include <optional>
#include <string_view>

#include "metadata/track_metadata.hpp"

namespace vz::metadata {

enum class AudioFormat { mpeg, aac, flac, ogg_vorbis, ogg_opus, ogg_speex, ogg_flac, mp4, wav, aiff, ape, mpc, wavpack };

// The reader's extension table (ASCII letter case ignored). ".ogg" and ".oga" name any Ogg stream;
// the codec is then told by the first packet.
std::optional<AudioFormat> format_from_extension(std::string_view extension);

// Size of an ID3v2 tag (header, frames and footer) at the start of `head`, or 0.
size_t id3v2_size(std::string_view head);

// How many bytes of the start of a stream `sniff_format` wants to see.
inline constexpr size_t kSniffWindow = 4096 + 64;

// Tells the format from the bytes that follow the leading ID3v2 tags.
// MPEG and ADTS frames are also looked for after up to 4096 bytes of junk.
std::optional<AudioFormat> sniff_format(std::string_view head);

// The codec of an Ogg stream from its first page.
std::optional<AudioFormat> sniff_ogg(std::string_view first_page);

// The kind of tag whose fields come first for a format (TaggedFile::preferred).
TagKind preferred_tag_kind(AudioFormat format);

}  // namespace vz::metadata

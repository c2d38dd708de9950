#pragma once
// Reading the tags of one audio file: from a path (format by extension) or from audio bytes the
// process holds, such as a decrypted container (format by content; nothing is written to disk).
#include <expected>
#include <string>
#include <string_view>

#include "metadata/track_metadata.hpp"

namespace vz::metadata {

std::expected<TrackMetadata, std::string> read_track_metadata(const std::string& path, bool with_artwork);
std::expected<TrackMetadata, std::string> read_track_metadata_bytes(std::string_view bytes, bool with_artwork);

// The reader's own failure texts.
inline constexpr std::string_view kUnknownExtension = "unsupported audio format: the file extension is not known";
inline constexpr std::string_view kUnknownContent = "unsupported audio format: no known audio stream in the data";
inline constexpr std::string_view kMalformed = "the audio stream or its tags could not be read";

}  // namespace vz::metadata

#pragma once
// Command bodies of the tag reader.
#include <expected>
#include <string>

#include "metadata/track_metadata.hpp"

namespace vz::metadata {

// "cmd_read_metadata": the tags of a file, cover art included.
std::expected<TrackMetadata, std::string> cmd_read_metadata(const std::string& path);

}  // namespace vz::metadata

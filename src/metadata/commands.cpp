/*
 * Command entry that reads a file's tags, passing true so cover art comes too.
 */
#include "metadata/commands.hpp"

#include "metadata/reader.hpp"

namespace vz::metadata {

std::expected<TrackMetadata, std::string> cmd_read_metadata(const std::string& path) {
  return read_track_metadata(path, true);
}

}  // namespace vz::metadata

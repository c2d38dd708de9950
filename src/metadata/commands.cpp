#include "metadata/commands.hpp"

#include "metadata/reader.hpp"

namespace vz::metadata {

std::expected<Json, std::string> cmd_read_metadata(const std::string& path) {
  auto m = read_track_metadata(path, true);
  if (!m) return std::unexpected(std::move(m.error()));
  return track_metadata_to_json(*m);
}

}  // namespace vz::metadata

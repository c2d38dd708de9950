#pragma once
// "cmd_demo_track": the demo song sealed once into an open container in the per-user data folder,
// answered with the song's tags.
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "common/build_info.hpp"
#include "common/data_folder.hpp"
#include "common/record.hpp"

namespace vz::demo {

inline constexpr std::string_view kDemoResource = "resources/demo/demo-track.mp3";
inline constexpr std::string_view kDemoTitle = "Glass Orchard";
inline std::string demo_artist() { return std::string(build_info::kProductName) + " Studio \u00b7 the player's demo track"; }

struct DemoTrack {
  std::string path;
  std::string title;
  std::string artist;
  std::optional<std::string> artwork;
  double duration_seconds = 0;
  std::optional<std::string> lyrics;
};
VZ_RECORD(DemoTrack, path, title, artist, artwork, duration_seconds, lyrics)

// Seals the resource into `data`/demo/demo-track.wxk unless a complete container is there
// already; anything at that path other than a regular file is taken as it is.
std::expected<DemoTrack, std::string> prepare_demo_track(const std::filesystem::path& resource_folder,
                                                         const files::DataFolder& data);

// `resources`: the application's resource folder, or why it cannot be found.
std::expected<DemoTrack, std::string> cmd_demo_track(const std::expected<std::filesystem::path, std::string>& resources,
                                                     const files::DataFolder& data);

// Whether `path` is the container that "cmd_demo_track" answered in this process: the page plays it
// at start-up only to read its tags, then pauses it.
bool is_demo_container(std::string_view path);

}  // namespace vz::demo

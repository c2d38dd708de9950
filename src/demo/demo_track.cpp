#include <sys/stat.h>

#include "common/files.hpp"
#include "common/text.hpp"
#include "convert/seal.hpp"
#include "demo/commands.hpp"
#include "metadata/reader.hpp"
#include "zaduzored-idod/src/wxk.hpp"

namespace vz::demo {

namespace fs = std::filesystem;

namespace {

// A container left by an interrupted write of an older build, or damaged since, does not decode;
// it is sealed again rather than offered.
bool needs_sealing(const fs::path& container) {
  struct stat st{};
  if (::stat(container.c_str(), &st) != 0) return true;
  if (!S_ISREG(st.st_mode)) return false;
  auto bytes = files::read_file(container);
  return bytes && !zaduzored::decode_wxk_file(zaduzored::as_bytes(*bytes));
}

std::expected<void, std::string> seal_demo(const fs::path& resource, const fs::path& container) {
  auto mp3 = files::read_file(resource);
  if (!mp3) return std::unexpected("read demo mp3: " + mp3.error());
  auto sealed = convert::seal_open_wxk(zaduzored::as_bytes(*mp3), "mp3");
  if (!sealed) return std::unexpected("seal demo: " + sealed.error());
  // Written beside the final name and renamed, so the path never holds a partial container.
  return files::atomic_write(container, {reinterpret_cast<const char*>(sealed->data()), sealed->size()});
}

std::string or_fixed(const std::optional<std::string>& tag, std::string_view fixed) {
  return tag && !tag->empty() ? *tag : std::string(fixed);
}

}  // namespace

std::expected<DemoTrack, std::string> prepare_demo_track(const fs::path& resource_folder, const fs::path& home) {
  const fs::path resource = resource_folder / kDemoResource;
  if (home.empty()) return std::unexpected("no home directory");
  const fs::path data = home / ".vevozodid";
  std::error_code ec;
  // The per-user data folder also holds the wallets: made private when this is the first to need it.
  if (!fs::exists(data, ec)) {
    if (auto made = files::ensure_dir(data, true); !made) return std::unexpected(std::move(made).error());
  }
  const fs::path folder = data / "demo";
  if (auto made = files::ensure_dir(folder); !made) return std::unexpected(std::move(made).error());
  const fs::path container = folder / "demo-track.wxk";
  if (needs_sealing(container)) {
    if (auto sealed = seal_demo(resource, container); !sealed) return std::unexpected(std::move(sealed).error());
  }

  auto tags = metadata::read_track_metadata(text::lossy_utf8(resource.string()), true);
  const metadata::TrackMetadata none{};
  const metadata::TrackMetadata& t = tags ? *tags : none;
  return DemoTrack{
      .path = text::lossy_utf8(container.string()),
      .title = or_fixed(t.title, kDemoTitle),
      .artist = or_fixed(t.artist, kDemoArtist),
      .artwork = t.artwork_data_url,
      .duration_seconds = t.duration_seconds,
      .lyrics = t.lyrics,
  };
}

std::expected<DemoTrack, std::string> cmd_demo_track(shell::AppHandle& app) {
  auto resources = app.resource_folder();
  if (!resources) return std::unexpected("resolve demo resource: " + resources.error());
  return prepare_demo_track(*resources, files::home_dir());
}

}  // namespace vz::demo

#include <sys/stat.h>

#include <mutex>

#include "common/data_folder.hpp"
#include "common/files.hpp"
#include "common/text.hpp"
#include "convert/seal.hpp"
#include "demo/commands.hpp"
#include "metadata/reader.hpp"
#include "zaduzored-idod/src/wxk.hpp"

namespace vz::demo {

namespace fs = std::filesystem;

namespace {

// The demo song is a few megabytes; its container a little more.
constexpr size_t kMaxDemoBytes = size_t{64} << 20;

// A regular file at the container path that reads but does not decode: left by an interrupted
// write of an older build, or damaged since.
bool is_damaged(const fs::path& container) {
  auto bytes = files::read_regular_file(container, kMaxDemoBytes);
  return bytes && !zaduzored::decode_wxk_file(zaduzored::as_bytes(*bytes));
}

std::expected<void, std::string> seal_demo(std::string_view mp3, const fs::path& container) {
  // Written beside the final name and renamed, so the path never holds a partial container.
  convert::SealingWriter sealer(container.string(), "mp3", zaduzored::OpenAccess{}, true);
  auto sealed = sealer.write(mp3);
  if (sealed) sealed = sealer.finish({});
  if (!sealed && !sealer.write_failure()) return std::unexpected("seal demo: " + sealed.error());
  return sealed;
}

// Seals the resource when nothing is at the container path. A damaged container is sealed again
// when the resource can be read, and otherwise left as it is; anything else there is used as it is.
std::expected<void, std::string> ensure_container(const fs::path& resource, const fs::path& container) {
  struct stat st{};
  const bool missing = ::stat(container.c_str(), &st) != 0;
  if (!missing && !(S_ISREG(st.st_mode) && is_damaged(container))) return {};
  auto mp3 = files::read_regular_file(resource, kMaxDemoBytes);
  if (!mp3) {
    if (missing) return std::unexpected("read demo mp3: " + mp3.error());
    return {};
  }
  return seal_demo(*mp3, container);
}

std::string or_fixed(const std::optional<std::string>& tag, std::string_view fixed) {
  return tag && !tag->empty() ? *tag : std::string(fixed);
}

}  // namespace

std::expected<DemoTrack, std::string> prepare_demo_track(const fs::path& resource_folder,
                                                         const files::DataFolder& data) {
  const fs::path resource = resource_folder / kDemoResource;
  auto base = data.ensure();
  if (!base) return std::unexpected(std::move(base).error());
  const fs::path folder = *base / "demo";
  if (auto made = files::ensure_dir(folder); !made) return std::unexpected(std::move(made).error());
  const fs::path container = folder / "demo-track.wxk";
  if (auto made = ensure_container(resource, container); !made) return std::unexpected(std::move(made).error());

  auto tags = metadata::read_track_metadata(text::lossy_utf8(resource.string()), true);
  const metadata::TrackMetadata none{};
  const metadata::TrackMetadata& t = tags ? *tags : none;
  return DemoTrack{
      .path = text::lossy_utf8(container.string()),
      .title = or_fixed(t.title, kDemoTitle),
      .artist = or_fixed(t.artist, demo_artist()),
      .artwork = t.artwork_data_url,
      .duration_seconds = t.duration_seconds,
      .lyrics = t.lyrics,
  };
}

namespace {

struct AnsweredPath {
  std::mutex mutex;
  std::string path;
};
AnsweredPath& answered() {
  static AnsweredPath a;
  return a;
}

}  // namespace

std::expected<DemoTrack, std::string> cmd_demo_track(const std::expected<std::filesystem::path, std::string>& resources,
                                                     const files::DataFolder& data) {
  if (!resources) return std::unexpected("resolve demo resource: " + resources.error());
  auto demo = prepare_demo_track(*resources, data);
  if (demo) {
    std::lock_guard lock(answered().mutex);
    answered().path = demo->path;
  }
  return demo;
}

bool is_demo_container(std::string_view path) {
  std::lock_guard lock(answered().mutex);
  return !answered().path.empty() && answered().path == path;
}

}  // namespace vz::demo

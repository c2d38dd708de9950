#include <filesystem>
#include <map>

#include "common/files.hpp"
#include "common/text.hpp"
#include "convert/commands.hpp"
#include "convert/transcode.hpp"

namespace vz::convert {

namespace {

namespace fs = std::filesystem;

std::string quality_or_original(const std::optional<std::string>& quality) { return quality.value_or("original"); }

// The output replaces an existing file only once it is complete: a failed write leaves whatever
// was there, the source included when both are one path.
std::expected<void, std::string> write_container(const std::string& output, const zaduzored::Bytes& bytes) {
  return files::atomic_write(output, {reinterpret_cast<const char*>(bytes.data()), bytes.size()});
}

std::expected<std::string, std::string> write_or_explain(const std::string& output, const zaduzored::Bytes& bytes) {
  if (auto written = write_container(output, bytes); !written)
    return std::unexpected("write " + output + ": " + written.error());
  return output;
}

zaduzored::ByteView bytes_of(const Payload& payload) { return zaduzored::as_bytes(payload.bytes); }

bool is_folder_audio(const fs::path& path) {
  static constexpr std::string_view kExtensions[] = {"flac", "mp3", "wav", "ogg", "m4a", "aac"};
  const std::string extension = path.extension().string();
  if (extension.size() < 2 || !text::is_valid_utf8(extension)) return false;
  const std::string lower = text::ascii_lower(std::string_view(extension).substr(1));
  for (std::string_view known : kExtensions)
    if (lower == known) return true;
  return false;
}

// Regular files of the tree in walk order: the start itself, then depth first in the order the
// file system lists entries. Links inside the tree are neither followed nor taken; unreadable
// entries are passed over.
std::vector<fs::path> audio_files_under(const fs::path& root) {
  std::vector<fs::path> found;
  std::error_code ec;
  const fs::file_status start = fs::status(root, ec);
  if (ec) return found;
  if (fs::is_regular_file(start)) {
    if (is_folder_audio(root)) found.push_back(root);
    return found;
  }
  if (!fs::is_directory(start)) return found;
  fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec);
  for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    std::error_code kind_ec;
    const fs::file_status status = it->symlink_status(kind_ec);
    if (kind_ec) continue;
    if (fs::is_regular_file(status) && is_folder_audio(it->path())) found.push_back(it->path());
  }
  return found;
}

}  // namespace

std::expected<std::string, std::string> cmd_convert_to_wxk(const std::string& input, const std::string& output,
                                                           const std::optional<std::string>& quality) {
  auto payload = transcode_for_wxk(input, quality_or_original(quality));
  if (!payload) return std::unexpected(std::move(payload).error());
  auto bytes = seal_open_wxk(bytes_of(*payload), payload->extension);
  if (!bytes) return std::unexpected(std::move(bytes).error());
  return write_or_explain(output, *bytes);
}

std::expected<std::string, std::string> cmd_convert_to_wxk_wallet(const std::string& input, const std::string& output,
                                                                  const std::vector<Recipient>& recipients,
                                                                  const std::optional<std::string>& quality) {
  if (recipients.empty()) return std::unexpected("at least one recipient is required");
  auto payload = transcode_for_wxk(input, quality_or_original(quality));
  if (!payload) return std::unexpected(std::move(payload).error());
  auto bytes = seal_gated_wxk(bytes_of(*payload), payload->extension, recipients);
  if (!bytes) return std::unexpected(std::move(bytes).error());
  return write_or_explain(output, *bytes);
}

std::vector<ConvertItem> cmd_convert_folder(const std::string& folder, const std::optional<std::string>& quality) {
  const std::string q = quality_or_original(quality);
  std::vector<ConvertItem> items;
  // Which input each output of this run came from: a second input with the same output (a.mp3
  // beside a.flac) must not replace the first one's container.
  std::map<std::string, std::string> written_from;
  for (const fs::path& file : audio_files_under(folder)) {
    ConvertItem item{.input = text::lossy_utf8(file.string())};
    const std::string output = text::lossy_utf8(fs::path(file).replace_extension("wxk").string());
    auto fail = [&](std::string error) {
      item.error = std::move(error);
      items.push_back(std::move(item));
    };
    if (auto earlier = written_from.find(output); earlier != written_from.end()) {
      fail(output + " was already made from " + earlier->second);
      continue;
    }
    auto payload = transcode_for_wxk(item.input, q);
    if (!payload) {
      fail(std::move(payload).error());
      continue;
    }
    auto bytes = seal_open_wxk(bytes_of(*payload), payload->extension);
    if (!bytes) {
      fail(std::move(bytes).error());
      continue;
    }
    if (auto written = write_container(output, *bytes); !written) {
      fail(std::move(written).error());
      continue;
    }
    written_from.emplace(output, item.input);
    item.output = output;
    items.push_back(std::move(item));
  }
  return items;
}

std::expected<std::optional<std::string>, std::string> cmd_pick_audio_file(shell::AppHandle& app) {
  auto answer = shell::ask_dialog(
      app, shell::DialogRequest{.kind = shell::DialogRequest::Kind::open_file,
                                .filter = shell::FileFilter{"Audio", {"mp3", "flac", "wav", "ogg", "m4a", "aac"}}});
  if (answer && *answer) return text::lossy_utf8(**answer);
  return answer;
}

}  // namespace vz::convert

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <map>
#include <thread>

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
  const std::vector<fs::path> files = audio_files_under(folder);
  std::vector<ConvertItem> items(files.size());

  // Inputs that share an output (a.mp3 beside a.flac) form one group, worked through in walk order
  // so that a later one never replaces the container an earlier one made; groups are independent
  // and are sealed side by side, since sealing one file keeps a core busy.
  std::vector<std::vector<size_t>> groups;
  std::map<std::string, size_t> group_of;
  std::vector<std::string> outputs(files.size());
  for (size_t i = 0; i < files.size(); ++i) {
    items[i].input = text::lossy_utf8(files[i].string());
    outputs[i] = text::lossy_utf8(fs::path(files[i]).replace_extension("wxk").string());
    auto [at, fresh] = group_of.try_emplace(outputs[i], groups.size());
    if (fresh) groups.emplace_back();
    groups[at->second].push_back(i);
  }

  auto convert_one = [&](size_t i) -> std::expected<void, std::string> {
    auto payload = transcode_for_wxk(items[i].input, q);
    if (!payload) return std::unexpected(std::move(payload).error());
    auto bytes = seal_open_wxk(bytes_of(*payload), payload->extension);
    if (!bytes) return std::unexpected(std::move(bytes).error());
    return write_container(outputs[i], *bytes);
  };
  auto convert_group = [&](const std::vector<size_t>& group) {
    const ConvertItem* made = nullptr;
    for (size_t i : group) {
      if (made) {
        items[i].error = outputs[i] + " was already made from " + made->input;
      } else if (auto done = convert_one(i); !done) {
        items[i].error = std::move(done).error();
      } else {
        items[i].output = outputs[i];
        made = &items[i];
      }
    }
  };

  std::atomic<size_t> next{0};
  auto work = [&] {
    for (size_t g = next++; g < groups.size(); g = next++) convert_group(groups[g]);
  };
  const size_t threads = std::min<size_t>(groups.size(), std::clamp(std::thread::hardware_concurrency(), 1u, 4u));
  {
    std::vector<std::jthread> helpers;
    for (size_t h = 1; h < threads; ++h) helpers.emplace_back(work);
    work();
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

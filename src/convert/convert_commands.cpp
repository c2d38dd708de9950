#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <map>
#include <thread>

#include "common/runtime.hpp"
#include "common/text.hpp"
#include "convert/commands.hpp"
#include "convert/seal.hpp"
#include "convert/transcode.hpp"
#include "metadata/audio_files.hpp"

namespace vz::convert {

namespace {

namespace fs = std::filesystem;

std::string quality_or_original(const std::optional<std::string>& quality) { return quality.value_or("original"); }

// The input transcoded and sealed into a container at `output`, which is replaced only once the
// container is complete: a failure leaves whatever was there, the source included when both are
// one path. A failed write is told apart by `write_failed`, its text being the system's alone.
struct ConvertFailure {
  std::string text;
  bool write_failed = false;
};

std::expected<void, ConvertFailure> convert_file(const std::string& input, const std::string& output,
                                                 const std::string& quality, const std::vector<Recipient>* recipients) {
  auto plan = plan_payload(input, quality);
  if (!plan) return std::unexpected(ConvertFailure{std::move(plan).error()});
  SealingWriter sealer(output, plan->extension, recipients ? gated_access(*recipients) : zaduzored::OpenAccess{},
                       recipients == nullptr, /*user_output=*/true);
  const auto fail = [&](std::string text) {
    return std::unexpected(sealer.write_failure() ? ConvertFailure{*sealer.write_failure(), true}
                                                  : ConvertFailure{std::move(text)});
  };
  // The source's own bytes are the payload: a container too large to open is refused before
  // anything is read or written. A payload that grows past it on the way is refused as it does.
  struct stat source{};
  if (!plan->quality && ::stat(input.c_str(), &source) == 0 && S_ISREG(source.st_mode)) {
    if (auto fits = sealer.admit(static_cast<uint64_t>(source.st_size)); !fits) return fail(std::move(fits).error());
  }
  auto sent = stream_payload(input, *plan, [&](std::string_view bytes) { return sealer.write(bytes); });
  if (!sent) return fail(std::move(sent).error());
  if (auto done = sealer.finish(recipients ? *recipients : std::vector<Recipient>{}); !done)
    return fail(std::move(done).error());
  return {};
}

std::expected<std::string, std::string> converted_or_explain(const std::string& output,
                                                              std::expected<void, ConvertFailure> done) {
  if (done) return output;
  if (done.error().write_failed) return std::unexpected("write " + output + ": " + done.error().text);
  return std::unexpected(std::move(done.error().text));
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
    if (metadata::is_convertible_file(root.native())) found.push_back(root);
    return found;
  }
  if (!fs::is_directory(start)) return found;
  fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec);
  for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    std::error_code kind_ec;
    const fs::file_status status = it->symlink_status(kind_ec);
    if (kind_ec) continue;
    if (fs::is_regular_file(status) && metadata::is_convertible_file(it->path().native())) found.push_back(it->path());
  }
  return found;
}

}  // namespace

std::expected<std::string, std::string> cmd_convert_to_wxk(const std::string& input, const std::string& output,
                                                           const std::optional<std::string>& quality) {
  return converted_or_explain(output, convert_file(input, output, quality_or_original(quality), nullptr));
}

std::expected<std::string, std::string> cmd_convert_to_wxk_wallet(const std::string& input, const std::string& output,
                                                                  const std::vector<Recipient>& recipients,
                                                                  const std::optional<std::string>& quality) {
  if (recipients.empty()) return std::unexpected("at least one recipient is required");
  return converted_or_explain(output, convert_file(input, output, quality_or_original(quality), &recipients));
}

std::vector<ConvertItem> cmd_convert_folder(const std::string& folder, const std::optional<std::string>& quality) {
  const std::string q = quality_or_original(quality);
  return convert_folder_with(folder, [&q](const std::string& input, const std::string& output) {
    auto done = convert_file(input, output, q, nullptr);
    return done ? std::expected<void, std::string>() : std::unexpected(std::move(done.error().text));
  });
}

std::vector<ConvertItem> convert_folder_with(const std::string& folder, const ConvertOne& convert_one) {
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

  auto convert_group = [&](const std::vector<size_t>& group) {
    const ConvertItem* made = nullptr;
    for (size_t i : group) {
      if (made) {
        items[i].error = outputs[i] + " was already made from " + made->input;
        continue;
      }
      // Each item behind the boundary every task has: a broken invariant (or an allocation that
      // fails) ends this item with an error, never the program.
      std::expected<void, std::string> done = std::unexpected(std::string(kNoAnswer));
      run_guarded([&] { done = convert_one(items[i].input, outputs[i]); });
      if (!done) {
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
    // Joined before the items go, even when a helper cannot be started.
    struct Helpers {
      std::vector<std::thread> threads;
      ~Helpers() {
        for (std::thread& t : threads) t.join();
      }
    } helpers;
    for (size_t h = 1; h < threads; ++h) helpers.threads.push_back(spawn_thread("vz-convert", work));
    work();
  }
  return items;
}

std::expected<std::optional<std::string>, std::string> cmd_pick_audio_file(dialogs::DialogHost& app) {
  const auto& extensions = metadata::kConvertibleExtensions;
  auto answer = dialogs::ask_dialog(
      app, dialogs::DialogRequest{.kind = dialogs::DialogRequest::Kind::open_file,
                                .filter = dialogs::FileFilter{"Audio", {std::begin(extensions), std::end(extensions)}}});
  if (answer && *answer) return text::lossy_utf8(**answer);
  return answer;
}

}  // namespace vz::convert

#pragma once
// The dialogs a command may open: folder, open-file and save-file dialogs with at most one named
// filter, asked of whatever shows them (the desktop shell, a fake in tests). The answer comes
// through a one-shot channel: the chosen path, none when the user cancels, or the channel closed
// without an answer.
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/runtime.hpp"

namespace vz::dialogs {

struct FileFilter {
  std::string name;                     // e.g. "Audio"
  std::vector<std::string> extensions;  // without the dot, e.g. "mp3"
};

struct DialogRequest {
  enum class Kind { folder, open_file, save_file };
  Kind kind = Kind::open_file;
  std::optional<FileFilter> filter;
  std::string suggested_name;  // the proposed file name of a save dialog
};

using DialogChannel = OneShot<std::optional<std::string>>;

class DialogHost {
 public:
  virtual ~DialogHost() = default;
  // Shows a native dialog (from any thread; it opens on the main thread, transient for "main").
  // Its answer arrives on the returned channel; without a dialog service the channel is closed.
  virtual DialogChannel::Receiver show_dialog(DialogRequest /*request*/) { return DialogChannel::make().second; }
};

// The dialog channel's own failure: the service dropped the answer.
inline constexpr std::string_view kChannelClosed = "channel closed";

// Shows the dialog and waits for the answer: the chosen path, none when the user cancels, or
// "channel closed" when the dialog service dropped the answer. Not on the main thread.
inline std::expected<std::optional<std::string>, std::string> ask_dialog(DialogHost& host, DialogRequest request) {
  auto answer = host.show_dialog(std::move(request)).wait();
  if (!answer) return std::unexpected(std::string(kChannelClosed));
  return *answer;
}

}  // namespace vz::dialogs

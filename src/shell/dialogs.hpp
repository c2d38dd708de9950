#pragma once
// The dialog service's requests and answers: folder, open-file and save-file dialogs with at most
// one named filter. The shell shows the dialog on the main thread and answers through a one-shot
// channel: the chosen path, none when the user cancels, or the channel closed without an answer.
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/runtime.hpp"
#include "shell/test_config.hpp"

namespace vz::shell {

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

// The test build answers dialogs from its configuration, in order, taking each answer from the
// front of `answers`: a path, a cancel, or no answer at all (the channel closes). With none left,
// a dialog is cancelled.
void answer_scripted(std::vector<DialogAnswer>& answers, DialogChannel::Sender sender);

// "*.[mM][pP]3": a pattern that matches the extension whatever its letter case.
std::string case_insensitive_glob(std::string_view extension);

}  // namespace vz::shell

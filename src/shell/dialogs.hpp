#pragma once
// The shell's dialog service: it shows the dialogs of common/dialogs.hpp on the main thread, or
// in the test build answers them from its configuration.
#include <string>
#include <string_view>
#include <vector>

#include "common/dialogs.hpp"
#include "shell/test_config.hpp"

namespace vz::shell {

using dialogs::DialogChannel;
using dialogs::DialogRequest;
using dialogs::FileFilter;

// The test build answers dialogs from its configuration, in order, taking each answer from the
// front of `answers`: a path, a cancel, or no answer at all (the channel closes). With none left,
// a dialog is cancelled.
void answer_scripted(std::vector<DialogAnswer>& answers, DialogChannel::Sender sender);

// "*.[mM][pP]3": a pattern that matches the extension whatever its letter case.
std::string case_insensitive_glob(std::string_view extension);

}  // namespace vz::shell

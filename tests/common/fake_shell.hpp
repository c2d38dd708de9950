#pragma once
// The shell handle of the test suites: steps run at once on the calling thread, events are kept in
// order, and dialogs answer from a script, front first: a path, a cancel (an empty inner value) or
// no answer at all (an empty outer value, the channel closes). With none left, a dialog cancels.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/app_handle.hpp"

namespace vz::fakes {

class FakeShell : public shell::AppHandle {
 public:
  void run_on_main(Task fn) override { fn(); }
  void emit_all(std::string_view event) override { events.emplace_back(event); }
  shell::DialogChannel::Receiver show_dialog(shell::DialogRequest request) override {
    asked.push_back(std::move(request));
    auto [tx, rx] = shell::DialogChannel::make();
    if (answers.empty()) {
      tx.send(std::nullopt);
    } else {
      auto next = std::move(answers.front());
      answers.erase(answers.begin());
      if (next) tx.send(std::move(*next));
    }
    return std::move(rx);
  }

  std::vector<std::string> events;
  std::vector<std::optional<std::optional<std::string>>> answers;
  std::vector<shell::DialogRequest> asked;
};

// A dialog the user cancels, for `FakeShell::answers`.
inline const std::optional<std::string> kCancelled;

}  // namespace vz::fakes

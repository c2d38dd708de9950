#pragma once
// A shell that answers each dialog from a script (a path, or none for a cancel; with the script
// used up, a cancel) and keeps what was asked.
#include <optional>
#include <string>
#include <vector>

#include "shell/app_handle.hpp"

namespace vz::wallet::testing {

class ScriptedShell : public shell::AppHandle {
 public:
  void run_on_main(Task fn) override { fn(); }
  void emit_all(std::string_view) override {}
  shell::DialogChannel::Receiver show_dialog(shell::DialogRequest request) override {
    asked.push_back(request);
    auto [tx, rx] = shell::DialogChannel::make();
    if (!answers.empty()) {
      tx.send(answers.front());
      answers.erase(answers.begin());
    } else {
      tx.send(std::nullopt);
    }
    return std::move(rx);
  }
  std::vector<std::optional<std::string>> answers;
  std::vector<shell::DialogRequest> asked;
};

}  // namespace vz::wallet::testing

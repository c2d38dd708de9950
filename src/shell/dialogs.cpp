/*
 * Test answers for dialogs, taken in order, and the glob patterns used for extension filters.
 */
#include "shell/dialogs.hpp"

#include <cctype>
#include <utility>

namespace vz::shell {

void answer_scripted(std::vector<DialogAnswer>& answers, DialogChannel::Sender sender) {
  if (answers.empty()) return sender.send(std::nullopt);
  const DialogAnswer answer = std::move(answers.front());
  answers.erase(answers.begin());
  switch (answer.kind) {
    case DialogAnswer::Kind::path: return sender.send(answer.path);
    case DialogAnswer::Kind::cancel: return sender.send(std::nullopt);
    // No send happens, so the sender is destroyed unanswered and the waiting side sees the channel
    // close.
    case DialogAnswer::Kind::drop: return;  // the sender goes away unanswered
  }
}

std::string case_insensitive_glob(std::string_view extension) {
  std::string glob = "*.";
  for (const char c : extension) {
    const auto u = static_cast<unsigned char>(c);
    // Each letter becomes a bracket pair of both its cases, for example "mp3" gives "*.[mM][pP]3".
    if (std::isalpha(u)) {
      glob += '[';
      glob += static_cast<char>(std::tolower(u));
      glob += static_cast<char>(std::toupper(u));
      glob += ']';
    } else if (c == '*' || c == '?' || c == '[' || c == ']' || c == '\\') {
      glob += '[';
      glob += c;
      glob += ']';
    } else {
      glob += c;
    }
  }
  return glob;
}

}  // namespace vz::shell

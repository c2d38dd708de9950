#pragma once
// The keys that say which document of a web view may call the bridge, and the number of the
// document that does.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vz::shell {

// A key is this many lower-case hexadecimal digits.
inline constexpr std::size_t kPageKeyLength = 32;

// The keys of one web view. `next` is the key of the start-up script installed for the documents
// to come. A document announces itself with the key its script holds: the installed key becomes
// the page's key and a fresh one is drawn for the next document (`renewed`: install a script with
// it). A document that started before the fresh script reached the web process holds the page's
// key and keeps it (`kept`). Anything else is refused, and changes nothing.
//
// Every document that announces itself, kept or renewed, is a new one and gets a number of its
// own, drawn here: a later answer names the document it was asked from, and a document takes only
// its own (the view may have moved on by the time the answer's script runs).
class PageKeys {
 public:
  PageKeys();
  const std::string& next() const { return next_; }

  enum class Announced { refused, kept, renewed };
  Announced announce(std::string_view key);
  // Whether a call carrying `key` comes from the current document's bridge.
  bool admits(std::string_view key) const;
  // The current document's number; 0 while none announced itself.
  uint64_t document() const { return document_; }
  // The view's document is gone (its web process ended): no call of it is admitted any more, and
  // the next document's script gets a key never handed out.
  void forget();

 private:
  std::string next_;
  std::string page_;  // empty until a document announced itself
  uint64_t document_ = 0;
};

}  // namespace vz::shell

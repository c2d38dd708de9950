#pragma once
// The keys that say which document of a web view may call the bridge.
#include <cstddef>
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
class PageKeys {
 public:
  PageKeys();
  const std::string& next() const { return next_; }

  enum class Announced { refused, kept, renewed };
  Announced announce(std::string_view key);
  // Whether a call carrying `key` comes from the current document's bridge.
  bool admits(std::string_view key) const;

 private:
  std::string next_;
  std::string page_;  // empty until a document announced itself
};

}  // namespace vz::shell

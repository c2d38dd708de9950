#pragma once
// The page side of the command bridge, without GTK: the injected start-up script, the form of
// one call as the page sends it, and the envelope every answer travels in.
//
// A page calls `window.__vevozodid.invoke(name, args)`. The script posts the page's key followed
// by one JSON text {"name": ..., "args": {...}} to the script message handler "vevozodid" and gets
// back one JSON text {"ok": true, "value": V} or {"ok": false, "error": E}; the promise resolves
// with V or rejects with E exactly as sent (a string stays a string). Names beginning "shell:" are
// the shell's own operations and pass the permission check; every other name goes to the
// dispatcher.
//
// Who may call: every frame of a page sees the message handler, so the handler alone says nothing
// of the caller. The start-up script runs in the top frame only and holds a key that the shell put
// into it and that no page script can read; its first message is that key alone (the page
// announces itself), and every call it posts begins with it. A message without the page's key is
// refused whatever it asks for.
#include <algorithm>
#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "common/json.hpp"

namespace vz::shell {

inline constexpr std::string_view kMessageHandler = "vevozodid";
inline constexpr std::string_view kShellPrefix = "shell:";

// The shell's operations that the pages use.
inline constexpr std::string_view kOpListen = "shell:event|listen";
inline constexpr std::string_view kOpUnlisten = "shell:event|unlisten";
inline constexpr std::string_view kOpStartDragging = "shell:window|start_dragging";
inline constexpr std::string_view kOpToggleMaximize = "shell:window|toggle_maximize";

// Reads one JSON text into the value Json::parse gives for it (and refuses what it refuses, a
// leading byte order mark apart), without leaving copies of its strings behind: each string is
// decoded straight into the value that keeps it, so wipe_strings reaches every copy.
std::optional<Json> read_json(std::string_view text);

// Zeroes every string value inside `value` (object keys are names, not data) and empties it.
void wipe_strings(Json& value);

// A JSON value whose strings are zeroed when it is dropped: the arguments of a call and its
// answer, which may carry passwords, phrases or keys.
class WipedJson {
 public:
  WipedJson() = default;
  WipedJson(Json value) : value_(std::move(value)) {}  // NOLINT: takes over any value
  WipedJson(WipedJson&& other) noexcept : value_(std::move(other.value_)) {}
  WipedJson& operator=(WipedJson&& other) noexcept {
    wipe_strings(value_);
    value_ = std::move(other.value_);
    return *this;
  }
  ~WipedJson() { wipe_strings(value_); }
  Json& operator*() { return value_; }
  const Json& operator*() const { return value_; }
  Json* operator->() { return &value_; }
  const Json* operator->() const { return &value_; }

 private:
  Json value_;
};

struct BridgeCall {
  std::string name;
  WipedJson args;  // always an object
};

// The bounds of one posted call. The pages' calls are small (a lyrics text, the longest argument,
// runs to kilobytes); what lies past them is refused before it is read whole, so that no message
// holds the main thread for long.
inline constexpr std::size_t kMaxMessageBytes = std::size_t{4} << 20;
inline constexpr std::size_t kMaxMessageValues = 100'000;  // members, elements and the message itself
std::string too_large_text();        // "bridge message too large: more than 4194304 bytes"
std::string too_many_values_text();  // "bridge message too large: more than 100000 values"

// Reads one posted call. Missing or null "args" is an empty object. A text past the bounds is
// refused with one of the two texts above.
std::expected<BridgeCall, std::string> parse_call(std::string_view text);

inline bool is_shell_operation(std::string_view name) { return name.starts_with(kShellPrefix); }

// Text that is zeroed where it lay whenever it grows and when it is dropped: an answer on its way
// to the page.
class WipedText {
 public:
  WipedText() = default;
  WipedText(WipedText&& other) noexcept;
  WipedText& operator=(WipedText&& other) noexcept;
  ~WipedText();

  void append(std::string_view text) {
    if (text.size() > capacity_ - size_) grow(text.size());
    std::copy(text.begin(), text.end(), data_ + size_);
    size_ += text.size();
  }
  std::string_view view() const { return {data_, size_}; }
  char* data() { return data_; }
  std::size_t size() const { return size_; }

 private:
  void grow(std::size_t more);
  char* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

// The answer's text {"ok":true,"value":V} or {"ok":false,"error":E}, compact.
WipedText envelope(bool ok, const Json& value);

std::string not_found_text(std::string_view name);    // "Command {name} not found"
std::string not_allowed_text(std::string_view name);  // "Command {name} not allowed by ACL"

// The answer to a message that does not carry the page's key: "Command {name} not allowed by ACL"
// when it names a call (with or without something in the key's place), the bound's text when it
// lies past the bounds of a call, else "malformed bridge message".
std::string refusal_text(std::string_view posted);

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

// The start-up script injected into the top frame of every page before its own scripts run, with
// the key it announces and sends.
std::string bridge_script(std::string_view key);

// Drag regions the shell serves itself: a script in a script world of its own (the page can
// neither see nor call its message handler) reports a trusted primary press on a ".titlebar-drag"
// part that no ".titlebar-no-drag" part holds, as "press" or, from a double click, "double".
inline constexpr std::string_view kDragRegionWorld = "vevozodid-shell";
inline constexpr std::string_view kDragRegionHandler = "vevozodid-drag-region";
std::string_view drag_region_script();

// The script that hands one event to the page's listeners.
std::string emit_script(std::string_view event, const Json& payload);

}  // namespace vz::shell

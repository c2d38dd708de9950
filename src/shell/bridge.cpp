#include "shell/bridge.hpp"

#include <sodium.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/random.hpp"
#include "common/secret.hpp"
#include "common/text.hpp"

namespace vz::shell {

namespace {

bool same_key(std::string_view a, std::string_view b) {
  return !a.empty() && a.size() == b.size() && sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace

PageKeys::PageKeys() : next_(random_hex(kPageKeyLength / 2)) {}

PageKeys::Announced PageKeys::announce(std::string_view key) {
  if (same_key(key, next_)) {
    page_ = next_;
    next_ = random_hex(kPageKeyLength / 2);
    return Announced::renewed;
  }
  return same_key(key, page_) ? Announced::kept : Announced::refused;
}

bool PageKeys::admits(std::string_view key) const { return same_key(key, page_); }

std::string refusal_text(std::string_view posted) {
  // Read once, within the bounds of a call: a refused message costs no more than an admitted one.
  // A text that does not open with an object has something in the key's place.
  const std::size_t first = posted.find_first_not_of(" \t\n\r");
  const bool keyed = posted.size() > kPageKeyLength && (first == std::string_view::npos || posted[first] != '{');
  const auto call = parse_call(keyed ? posted.substr(kPageKeyLength) : posted);
  if (call) return not_allowed_text(call->name);
  const bool past_bounds = call.error() == too_large_text() || call.error() == too_many_values_text();
  return past_bounds ? call.error() : "malformed bridge message";
}

namespace {

// A JSON reader that decodes every string into the string of the value that keeps it, reserved
// once at its final size: no growing buffer or token copy is left in freed memory. Numbers are no
// secrets: their text is checked here and converted by nlohmann, so they come out as Json::parse
// makes them (unsigned, signed or floating, and the same range rules).
class Reader {
 public:
  // At most `max_values` values (members, elements and the whole) are read; `too_many` says
  // whether that stopped the reading.
  explicit Reader(std::string_view text, std::size_t max_values = SIZE_MAX) : s_(text), values_left_(max_values) {}

  bool too_many() const { return too_many_; }

  std::optional<Json> read() {
    Json root;
    std::vector<Open> open;  // the containers being filled, innermost last
    Json* slot = &root;      // where the next value goes
    for (;;) {
      skip_space();
      if (at_end()) return std::nullopt;
      if (values_left_-- == 0) {
        too_many_ = true;
        return std::nullopt;
      }
      const char c = s_[i_];
      if (c == '{' || c == '[') {
        ++i_;
        *slot = c == '{' ? Json::object() : Json::array();
        skip_space();
        if (at_end()) return std::nullopt;
        if (s_[i_] != (c == '{' ? '}' : ']')) {
          open.push_back({slot, {}});
          slot = member_slot(open.back());
          if (slot == nullptr) return std::nullopt;
          continue;
        }
        ++i_;  // an empty container is a whole value
      } else if (c == '"') {
        *slot = std::string();
        if (!string(slot->get_ref<std::string&>())) return std::nullopt;
      } else if (!scalar(*slot)) {
        return std::nullopt;
      }
      // A value is done: close what it ends, or go on after a comma.
      for (;;) {
        skip_space();
        if (open.empty()) {
          if (!at_end()) return std::nullopt;
          return root;
        }
        if (at_end()) return std::nullopt;
        if (s_[i_] == ',') {
          ++i_;
          skip_space();
          slot = member_slot(open.back());
          if (slot == nullptr) return std::nullopt;
          break;
        }
        if (s_[i_] != (open.back().container->is_object() ? '}' : ']')) return std::nullopt;
        ++i_;
        open.pop_back();
      }
    }
  }

 private:
  bool at_end() const { return i_ >= s_.size(); }

  void skip_space() {
    while (!at_end() && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\n' || s_[i_] == '\r')) ++i_;
  }

  // A container being filled. An object's members are found by key through `places` (a key's
  // place among the members): the ordered object itself looks a key up member by member.
  struct Open {
    Json* container;
    std::unordered_map<std::string, std::size_t> places;
  };

  // The place of the next element: the end of an array, or the member whose key is read here. A
  // key met twice keeps its first place and takes the later value, as Json::parse does. Nothing is
  // added to a container while one of its members is being filled, so the place stays valid.
  Json* member_slot(Open& open) {
    Json& container = *open.container;
    if (container.is_array()) {
      container.push_back(nullptr);
      return &container.back();
    }
    if (at_end() || s_[i_] != '"') return nullptr;
    std::string key;
    if (!string(key)) return nullptr;
    skip_space();
    if (at_end() || s_[i_] != ':') return nullptr;
    ++i_;
    auto& members = container.get_ref<Json::object_t&>();
    const auto [place, fresh] = open.places.try_emplace(std::move(key), members.size());
    if (!fresh) return &(members.begin() + static_cast<std::ptrdiff_t>(place->second))->second;
    members.emplace_back(place->first, nullptr);
    return &members.back().second;
  }

  bool hex4(std::size_t end, std::uint32_t& out) {
    if (end - i_ < 4) return false;
    out = 0;
    for (int k = 0; k < 4; ++k) {
      const char h = s_[i_++];
      out <<= 4;
      if (h >= '0' && h <= '9') out |= static_cast<std::uint32_t>(h - '0');
      else if (h >= 'a' && h <= 'f') out |= static_cast<std::uint32_t>(h - 'a' + 10);
      else if (h >= 'A' && h <= 'F') out |= static_cast<std::uint32_t>(h - 'A' + 10);
      else return false;
    }
    return true;
  }

  // A string from its opening quote; `out` is empty and gets the decoded text.
  bool string(std::string& out) {
    ++i_;
    std::size_t end = i_;  // the closing quote: escapes are skipped whole
    while (end < s_.size() && s_[end] != '"') end += s_[end] == '\\' ? 2 : 1;
    if (end >= s_.size()) return false;
    out.reserve(end - i_);  // decoding never lengthens the text
    while (i_ < end) {
      const auto c = static_cast<unsigned char>(s_[i_]);
      if (c == '\\') {
        const char e = s_[i_ + 1];
        i_ += 2;
        switch (e) {
          case '"': out += '"'; break;
          case '\\': out += '\\'; break;
          case '/': out += '/'; break;
          case 'b': out += '\b'; break;
          case 'f': out += '\f'; break;
          case 'n': out += '\n'; break;
          case 'r': out += '\r'; break;
          case 't': out += '\t'; break;
          case 'u': {
            std::uint32_t cp = 0;
            if (!hex4(end, cp)) return false;
            if (cp >= 0xDC00 && cp <= 0xDFFF) return false;
            if (cp >= 0xD800 && cp <= 0xDBFF) {
              std::uint32_t low = 0;
              if (end - i_ < 2 || s_[i_] != '\\' || s_[i_ + 1] != 'u') return false;
              i_ += 2;
              if (!hex4(end, low) || low < 0xDC00 || low > 0xDFFF) return false;
              cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
            }
            text::append_utf8(out, cp);
            break;
          }
          default: return false;
        }
      } else if (c < 0x20) {
        return false;
      } else if (c < 0x80) {
        out += static_cast<char>(c);
        ++i_;
      } else {
        // Ill-formed UTF-8 is refused (decode_utf8 answers U+FFFD for it, which is also a character).
        const std::size_t from = i_;
        if (text::decode_utf8(s_, i_) == 0xFFFD && s_.substr(from, 3) != "\xEF\xBF\xBD") return false;
        out.append(s_.substr(from, i_ - from));
      }
    }
    i_ = end + 1;
    return true;
  }

  bool literal(std::string_view word) {
    if (s_.substr(i_, word.size()) != word) return false;
    i_ += word.size();
    return true;
  }

  bool digits() {
    const std::size_t from = i_;
    while (!at_end() && s_[i_] >= '0' && s_[i_] <= '9') ++i_;
    return i_ > from;
  }

  // A number (its grammar checked here) or true, false, null.
  bool scalar(Json& out) {
    if (literal("true")) {
      out = true;
      return true;
    }
    if (literal("false")) {
      out = false;
      return true;
    }
    if (literal("null")) {
      out = nullptr;
      return true;
    }
    const std::size_t from = i_;
    if (!at_end() && s_[i_] == '-') ++i_;
    if (at_end()) return false;
    if (s_[i_] == '0') ++i_;
    else if (!digits()) return false;
    if (!at_end() && s_[i_] == '.') {
      ++i_;
      if (!digits()) return false;
    }
    if (!at_end() && (s_[i_] == 'e' || s_[i_] == 'E')) {
      ++i_;
      if (!at_end() && (s_[i_] == '+' || s_[i_] == '-')) ++i_;
      if (!digits()) return false;
    }
    out = Json::parse(s_.substr(from, i_ - from), nullptr, /*allow_exceptions=*/false);
    return !out.is_discarded();
  }

  std::string_view s_;
  std::size_t i_ = 0;
  std::size_t values_left_;
  bool too_many_ = false;
};

void free_wiped(char* buffer, std::size_t size) {
  if (buffer == nullptr) return;
  memzero(buffer, size);
  std::free(buffer);
}

void wipe_string(std::string& text) {
  text.resize(text.capacity());  // the tail past the text's end is zeroed by this too
  memzero(text.data(), text.size());
  text.clear();
}

// nlohmann's serializer writing into a WipedText.
class WipedOutput final : public nlohmann::detail::output_adapter_protocol<char> {
 public:
  explicit WipedOutput(WipedText& out) : out_(out) {}
  void write_character(char c) override { out_.append(std::string_view(&c, 1)); }
  void write_characters(const char* s, std::size_t length) override { out_.append(std::string_view(s, length)); }

 private:
  WipedText& out_;
};

}  // namespace

std::optional<Json> read_json(std::string_view text) { return Reader(text).read(); }

void wipe_strings(Json& value) {
  std::vector<Json*> todo{&value};
  while (!todo.empty()) {
    Json* v = todo.back();
    todo.pop_back();
    if (v->is_string()) wipe_string(v->get_ref<std::string&>());
    else if (v->is_structured())
      for (auto it = v->begin(); it != v->end(); ++it) todo.push_back(&it.value());
  }
}

std::expected<BridgeCall, std::string> parse_call(std::string_view text) {
  // The bounds come first: a message past them is refused without reading it whole.
  if (text.size() > kMaxMessageBytes) return std::unexpected(too_large_text());
  Reader reader(text, kMaxMessageValues);
  auto read = reader.read();
  if (reader.too_many()) return std::unexpected(too_many_values_text());
  WipedJson message(read ? std::move(*read) : Json());
  if (!message->is_object()) return std::unexpected("malformed bridge message");
  const auto name = message->find("name");
  if (name == message->end() || !name->is_string()) return std::unexpected("malformed bridge message");
  BridgeCall call{name->get<std::string>(), Json::object()};
  if (const auto args = message->find("args"); args != message->end() && !args->is_null()) {
    if (!args->is_object())
      return std::unexpected("invalid args for command `" + call.name + "`: arguments must be a JSON object");
    *call.args = std::move(*args);
  }
  return call;
}

WipedText::WipedText(WipedText&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)) {}

WipedText& WipedText::operator=(WipedText&& other) noexcept {
  if (this != &other) {
    free_wiped(data_, size_);
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
  }
  return *this;
}

WipedText::~WipedText() { free_wiped(data_, size_); }

void WipedText::grow(std::size_t more) {
  const std::size_t capacity = std::max({capacity_ * 2, size_ + more, std::size_t{256}});
  char* bigger = static_cast<char*>(std::malloc(capacity));
  if (bigger == nullptr) throw std::bad_alloc();
  if (size_ != 0) std::memcpy(bigger, data_, size_);
  free_wiped(data_, size_);
  data_ = bigger;
  capacity_ = capacity;
}


WipedText envelope(bool ok, const Json& value) {
  WipedText out;
  out.append(ok ? R"({"ok":true,"value":)" : R"({"ok":false,"error":)");
  nlohmann::detail::serializer<Json> serializer(std::make_shared<WipedOutput>(out), ' ',
                                               Json::error_handler_t::replace);
  serializer.dump(value, /*pretty_print=*/false, /*ensure_ascii=*/false, /*indent_step=*/0);
  out.append("}");
  return out;
}

std::string too_large_text() {
  return "bridge message too large: more than " + std::to_string(kMaxMessageBytes) + " bytes";
}

std::string too_many_values_text() {
  return "bridge message too large: more than " + std::to_string(kMaxMessageValues) + " values";
}

std::string not_found_text(std::string_view name) { return "Command " + std::string(name) + " not found"; }

std::string not_allowed_text(std::string_view name) {
  return "Command " + std::string(name) + " not allowed by ACL";
}

std::string emit_script(std::string_view event, const Json& payload) {
  return "window.__vevozodid&&window.__vevozodid.__emit(" + json_quoted(event) + "," +
         to_compact(payload) + ");";
}

std::string bridge_script(std::string_view key) {
  // The page may replace nothing here: the object is frozen and the property is not writable. The
  // key stays inside this closure; the handler is taken before any page script runs.
  static constexpr std::string_view kHead = R"JS((() => {
  if (window.__vevozodid) return;
  const channel = window.webkit.messageHandlers.vevozodid;
  const key = ")JS";
  static constexpr std::string_view kScript = R"JS(";
  channel.postMessage(key);
  const call = (name, args) =>
    channel
      .postMessage(key + JSON.stringify({ name: String(name), args: args == null ? {} : args }))
      .then((text) => {
        const answer = JSON.parse(text);
        if (answer.ok) return answer.value;
        throw answer.error;
      });
  const listeners = new Map();
  const unlisten = (id) => {
    listeners.delete(id);
    return call("shell:event|unlisten", { id });
  };
  const listen = async (event, handler) => {
    const name = String(event);
    const id = await call("shell:event|listen", { event: name });
    listeners.set(id, { event: name, handler });
    return () => unlisten(id);
  };
  const emit = (event, payload) => {
    for (const [id, l] of listeners) {
      if (l.event !== event) continue;
      try {
        l.handler({ event, id, payload });
      } catch (e) {
        console.error(e);
      }
    }
  };
  Object.defineProperty(window, "__vevozodid", {
    value: Object.freeze({
      invoke: (name, args) => call(name, args),
      listen,
      startDragging: () => call("shell:window|start_dragging", {}),
      toggleMaximize: () => call("shell:window|toggle_maximize", {}),
      // File drags over the view: the handler receives {type, paths}.
      onDragDrop: (handler) => listen("shell:drag-drop", (e) => handler(e.payload)),
      __emit: emit,
    }),
    writable: false,
    configurable: false,
  });
})();
)JS";
  std::string script;
  script.reserve(kHead.size() + key.size() + kScript.size());
  script.append(kHead).append(key).append(kScript);
  return script;
}

std::string_view drag_region_script() {
  static constexpr std::string_view kScript = R"JS((() => {
  const handler = window.webkit.messageHandlers["vevozodid-drag-region"];
  const inRegion = (target) => {
    const part = target instanceof Element ? target.closest(".titlebar-drag, .titlebar-no-drag") : null;
    return part !== null && part.classList.contains("titlebar-drag");
  };
  document.addEventListener("mousedown", (e) => {
    if (!e.isTrusted || e.button !== 0 || !inRegion(e.target)) return;
    handler.postMessage(e.detail >= 2 ? "double" : "press");
  }, true);
})();
)JS";
  return kScript;
}

}  // namespace vz::shell

#include "shell/json_reader.hpp"

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/secret.hpp"
#include "common/text.hpp"

namespace vz::shell {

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
  // place among the members) once it has more than a few: the ordered object itself looks a key
  // up member by member, which is cheaper only while they are few.
  struct Open {
    Json* container;
    std::unordered_map<std::string, std::size_t> places;
  };
  static constexpr std::size_t kMembersLookedUpInTurn = 8;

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
    if (members.size() < kMembersLookedUpInTurn) {
      for (auto& member : members)
        if (member.first == key) return &member.second;
      members.emplace_back(std::move(key), nullptr);
      return &members.back().second;
    }
    if (open.places.empty())
      for (auto member = members.begin(); member != members.end(); ++member)
        open.places.emplace(member->first, static_cast<std::size_t>(member - members.begin()));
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
    const std::string_view number = s_.substr(from, i_ - from);
    // Most numbers of a call are whole ones in range, read here as nlohmann reads them (unsigned
    // unless negative); the others go to nlohmann.
    if (number.find_first_of(".eE") == std::string_view::npos) {
      const char* const end = number.data() + number.size();
      if (number.front() == '-') {
        std::int64_t value = 0;
        if (const auto [at, error] = std::from_chars(number.data(), end, value); error == std::errc() && at == end) {
          out = value;
          return true;
        }
      } else {
        std::uint64_t value = 0;
        if (const auto [at, error] = std::from_chars(number.data(), end, value); error == std::errc() && at == end) {
          out = value;
          return true;
        }
      }
    }
    out = Json::parse(number, nullptr, /*allow_exceptions=*/false);
    return !out.is_discarded();
  }

  std::string_view s_;
  std::size_t i_ = 0;
  std::size_t values_left_;
  bool too_many_ = false;
};

void wipe_string(std::string& text) {
  text.resize(text.capacity());  // the tail past the text's end is zeroed by this too
  memzero(text.data(), text.size());
  text.clear();
}

}  // namespace

std::optional<Json> read_json(std::string_view text) { return Reader(text).read(); }

BoundedJson read_json(std::string_view text, std::size_t max_values) {
  Reader reader(text, max_values);
  auto value = reader.read();
  return {std::move(value), reader.too_many()};
}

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

}  // namespace vz::shell

#pragma once
// The bridge's JSON reader, which leaves no copy of a string it read, and the wiping of values.
#include <cstddef>
#include <optional>
#include <string_view>

#include "common/json.hpp"

namespace vz::shell {

// Reads one JSON text into the value Json::parse gives for it (and refuses what it refuses, a
// leading byte order mark apart), without leaving copies of its strings behind: each string is
// decoded straight into the value that keeps it, so wipe_strings reaches every copy.
std::optional<Json> read_json(std::string_view text);

// The same reading at most `max_values` values (members, elements and the whole); `too_many` says
// whether that stopped it.
struct BoundedJson {
  std::optional<Json> value;
  bool too_many = false;
};
BoundedJson read_json(std::string_view text, std::size_t max_values);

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

}  // namespace vz::shell

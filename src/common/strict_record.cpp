#include "common/strict_record.hpp"

#include <nlohmann/json.hpp>

#include "common/json_depth.hpp"

namespace vz::strict {

namespace {

// Builds a Value tree from the parser's events, keeping every member as it came.
class Builder {
 public:
  using json = nlohmann::json;
  using string_t = json::string_t;
  using binary_t = json::binary_t;

  bool null() { return add(Value{}) != nullptr; }
  bool boolean(bool v) {
    Value value{.kind = Value::Kind::boolean};
    value.boolean = v;
    return add(std::move(value)) != nullptr;
  }
  bool number_integer(json::number_integer_t v) {
    Value value{.kind = Value::Kind::integer};
    value.integer = v;
    return add(std::move(value)) != nullptr;
  }
  bool number_unsigned(json::number_unsigned_t v) {
    Value value{.kind = Value::Kind::unsigned_integer};
    value.unsigned_integer = v;
    return add(std::move(value)) != nullptr;
  }
  bool number_float(json::number_float_t v, const string_t&) {
    Value value{.kind = Value::Kind::number};
    value.number = v;
    return add(std::move(value)) != nullptr;
  }
  bool string(string_t& v) {
    Value value{.kind = Value::Kind::string};
    value.text = std::move(v);
    return add(std::move(value)) != nullptr;
  }
  bool binary(binary_t&) { return false; }
  bool start_object(std::size_t) { return open(Value::Kind::object); }
  bool key(string_t& k) {
    key_ = std::move(k);
    return true;
  }
  bool end_object() { return close(); }
  bool start_array(std::size_t) { return open(Value::Kind::array); }
  bool end_array() { return close(); }
  bool parse_error(std::size_t, const std::string&, const json::exception& e) {
    error_ = e.what();
    return false;
  }

  Value root;
  std::string error_;

 private:
  Value* add(Value value) {
    if (open_.empty()) {
      root = std::move(value);
      return &root;
    }
    Value& parent = *open_.back();
    if (parent.kind == Value::Kind::array) {
      parent.items.push_back(std::move(value));
      return &parent.items.back();
    }
    parent.members.emplace_back(std::move(key_), std::move(value));
    return &parent.members.back().second;
  }
  bool open(Value::Kind kind) {
    open_.push_back(add(Value{.kind = kind}));
    return true;
  }
  bool close() {
    open_.pop_back();
    return true;
  }

  // The containers not yet closed, outermost first. Each is the last element of its parent, which
  // gains no element while it is open, so the pointers stay valid.
  std::vector<Value*> open_;
  std::string key_;
};

}  // namespace

std::expected<Value, std::string> parse(std::string_view text) {
  // The JSON parser would skip a byte-order mark; the text form of a record has none.
  if (text.starts_with("\xEF\xBB\xBF")) return std::unexpected(std::string("a byte-order mark before the value"));
  Builder builder;
  json_depth::Limited<Builder, nlohmann::json> limited(builder);
  const bool ok = nlohmann::json::sax_parse(text.begin(), text.end(), &limited, nlohmann::json::input_format_t::json,
                                            /*strict=*/true);
  if (limited.too_deep()) return std::unexpected(std::string("nested too deeply"));
  if (!ok) return std::unexpected(builder.error_.empty() ? std::string("invalid JSON") : builder.error_);
  return std::move(builder.root);
}

}  // namespace vz::strict

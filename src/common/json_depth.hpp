#pragma once
// JSON from outside (a node's, an explorer's or a service's reply, a file) read with a bound on
// its nesting. The library's parser keeps its own stack, but writing, copying and comparing a
// value recurse once per level: a reply nested a hundred thousand levels deep would end the
// process wherever it is next walked, so such text is parsed through here.
#include <nlohmann/json.hpp>

#include <cstddef>
#include <string>
#include <string_view>

namespace vz::json_depth {

// More open arrays and objects than this at once fail the parse.
inline constexpr std::size_t kMaxDepth = 128;

// Passes the events of a SAX parse on to `Inner`, stopping the parse at a container that would
// open beyond kMaxDepth levels. `J` is the JSON type whose parser drives it.
template <class Inner, class J>
class Limited {
 public:
  using number_integer_t = typename J::number_integer_t;
  using number_unsigned_t = typename J::number_unsigned_t;
  using number_float_t = typename J::number_float_t;
  using string_t = typename J::string_t;
  using binary_t = typename J::binary_t;

  explicit Limited(Inner& inner) : inner_(inner) {}

  // True when the parse stopped because the text nests too deeply.
  bool too_deep() const { return too_deep_; }

  bool null() { return inner_.null(); }
  bool boolean(bool v) { return inner_.boolean(v); }
  bool number_integer(number_integer_t v) { return inner_.number_integer(v); }
  bool number_unsigned(number_unsigned_t v) { return inner_.number_unsigned(v); }
  bool number_float(number_float_t v, const string_t& s) { return inner_.number_float(v, s); }
  bool string(string_t& v) { return inner_.string(v); }
  bool binary(binary_t& v) { return inner_.binary(v); }
  bool start_object(std::size_t n) { return open() && inner_.start_object(n); }
  bool key(string_t& k) { return inner_.key(k); }
  bool end_object() {
    --depth_;
    return inner_.end_object();
  }
  bool start_array(std::size_t n) { return open() && inner_.start_array(n); }
  bool end_array() {
    --depth_;
    return inner_.end_array();
  }
  bool parse_error(std::size_t position, const std::string& last_token, const nlohmann::detail::exception& e) {
    return inner_.parse_error(position, last_token, e);
  }

 private:
  bool open() {
    if (depth_ >= kMaxDepth) {
      too_deep_ = true;
      return false;
    }
    ++depth_;
    return true;
  }

  Inner& inner_;
  std::size_t depth_ = 0;
  bool too_deep_ = false;
};

// One JSON value followed by nothing but white space, as a value of `J`; a discarded value when
// the text is no JSON or nests deeper than kMaxDepth.
template <class J>
J parse(std::string_view text) {
  J out;
  nlohmann::detail::json_sax_dom_parser<J> dom(out, /*allow_exceptions=*/false);
  Limited<decltype(dom), J> limited(dom);
  if (!J::sax_parse(text, &limited, nlohmann::json::input_format_t::json, /*strict=*/true))
    return J(J::value_t::discarded);
  return out;
}

}  // namespace vz::json_depth

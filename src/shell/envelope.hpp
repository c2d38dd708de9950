#pragma once
// The envelope every answer travels to the page in, as text that leaves no copy behind.
#include <algorithm>
#include <cstddef>
#include <string_view>

#include "common/json.hpp"

namespace vz::shell {

// Text that is zeroed where it lay whenever it grows and when it is dropped: an answer on its way
// to the page.
class WipedText {
 public:
  WipedText() = default;
  WipedText(WipedText&& other) noexcept;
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

}  // namespace vz::shell

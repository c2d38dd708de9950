/*
 * Builds the compact JSON answer envelope in text that is zeroed before its memory is freed.
 * envelope writes the opening, lets nlohmann's serializer stream the value through WipedOutput
 * into the WipedText rather than into a std::string, then closes the brace.
 */
#include "shell/envelope.hpp"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

#include "common/secret.hpp"

namespace vz::shell {

namespace {

void free_wiped(char* buffer, std::size_t size) {
  if (buffer == nullptr) return;
  memzero(buffer, size);
  std::free(buffer);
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

// The source is left empty, so its destructor frees nothing.
WipedText::WipedText(WipedText&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)) {}

WipedText::~WipedText() { free_wiped(data_, size_); }

void WipedText::grow(std::size_t more) {
  // Capacity at least doubles, fits the request and is never below 256. Appending 300 bytes to an
  // empty text allocates 300; appending 10 to a full 256 allocates 512.
  const std::size_t capacity = std::max({capacity_ * 2, size_ + more, std::size_t{256}});
  char* bigger = static_cast<char*>(std::malloc(capacity));
  if (bigger == nullptr) throw std::bad_alloc();
  if (size_ != 0) std::memcpy(bigger, data_, size_);
  // The old block is wiped over its used bytes only after they were copied out.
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

}  // namespace vz::shell

/*
 * Holds key material in a byte vector that is zeroed with sodium_memzero whenever its contents are
 * dropped, replaced or moved out. Copies are full, separate buffers, and each one wipes its own
 * bytes.
 */
#pragma once
// A byte buffer for key material: zeroed when it is dropped, resized or moved from.
#include <sodium.h>

#include <cstdint>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

namespace vz {

class SecretBytes {
 public:
  SecretBytes() = default;
  explicit SecretBytes(size_t n) : data_(n, 0) {}
  explicit SecretBytes(std::span<const uint8_t> bytes) : data_(bytes.begin(), bytes.end()) {}
  explicit SecretBytes(std::string_view text) : data_(text.begin(), text.end()) {}
  SecretBytes(const SecretBytes&) = default;
  // The old bytes are zeroed before the copy replaces them; self-assignment leaves the buffer as
  // it is.
  SecretBytes& operator=(const SecretBytes& other) {
    if (this != &other) {
      wipe();
      data_ = other.data_;
    }
    return *this;
  }
  // The source is cleared, so its destructor has nothing left to wipe.
  SecretBytes(SecretBytes&& other) noexcept : data_(std::move(other.data_)) { other.data_.clear(); }
  SecretBytes& operator=(SecretBytes&& other) noexcept {
    if (this != &other) {
      wipe();
      data_ = std::move(other.data_);
      other.data_.clear();
    }
    return *this;
  }
  ~SecretBytes() { wipe(); }

  uint8_t* data() { return data_.data(); }
  const uint8_t* data() const { return data_.data(); }
  size_t size() const { return data_.size(); }
  bool empty() const { return data_.empty(); }
  std::span<uint8_t> span() { return data_; }
  std::span<const uint8_t> span() const { return data_; }
  std::string_view view() const { return {reinterpret_cast<const char*>(data_.data()), data_.size()}; }
  uint8_t& operator[](size_t i) { return data_[i]; }
  const uint8_t& operator[](size_t i) const { return data_[i]; }

  // Zeroes before clearing, because clear alone would leave the bytes in the vector's memory.
  void wipe() {
    if (!data_.empty()) sodium_memzero(data_.data(), data_.size());
    data_.clear();
  }

 private:
  std::vector<uint8_t> data_;
};

// Zeroes any object's bytes in a way the compiler keeps.
inline void memzero(void* p, size_t n) { sodium_memzero(p, n); }

}  // namespace vz

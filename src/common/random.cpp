/*
 * Fills buffers from the kernel's random generator and builds hex strings and random version-4
 * UUIDs from it.
 */
#include "common/random.hpp"

#include <sys/random.h>

#include <cerrno>
#include <cstdio>
#include <vector>

#include "common/hex.hpp"
#include "common/invariant.hpp"

namespace vz {

// getrandom may return fewer bytes than asked for, so the loop resumes at the offset reached; an
// interrupted call is retried.
void random_bytes(std::span<uint8_t> out) {
  size_t done = 0;
  while (done < out.size()) {
    const ssize_t n = ::getrandom(out.data() + done, out.size() - done, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      broken_invariant("system random generator failed");
    }
    done += static_cast<size_t>(n);
  }
}

std::string random_hex(size_t bytes) {
  std::vector<uint8_t> raw(bytes);
  random_bytes(raw);
  return hex::encode(raw);
}

std::string uuid_v4() {
  uint8_t b[16];
  random_bytes(b);
  // Sets the version nibble to 4 and the variant bits to 10: 0xAB becomes 0x4B, and 0xFF at b[8]
  // becomes 0xBF.
  b[6] = static_cast<uint8_t>((b[6] & 0x0F) | 0x40);
  b[8] = static_cast<uint8_t>((b[8] & 0x3F) | 0x80);
  // 32 hex digits, 4 dashes and the terminating NUL.
  char out[37];
  std::snprintf(out, sizeof out, "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", b[0], b[1],
                b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
  return out;
}

}  // namespace vz

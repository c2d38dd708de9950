#pragma once
// The system random generator. A failure is a broken invariant: it ends only the current task.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace vz {

void random_bytes(std::span<uint8_t> out);
std::string random_hex(size_t bytes);
std::string uuid_v4();

}  // namespace vz

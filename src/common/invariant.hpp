#pragma once
// A broken invariant: a programming error that ends the one thread or task it happens on (the
// runtime's boundaries catch it), never the process.
#include <stdexcept>
#include <string>

namespace vz {

// Thrown for a broken invariant; caught only at thread and task boundaries.
class BrokenInvariant : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

[[noreturn]] inline void broken_invariant(const std::string& message) { throw BrokenInvariant(message); }

}  // namespace vz

#pragma once
// What a shell command writes to its standard output (the keyring tests ask secret-tool, dbus-send
// and xdotool).
#include <stdio.h>

#include <string>

namespace vz::test {

inline std::string command_output(const std::string& command) {
  std::string out;
  if (FILE* p = ::popen(command.c_str(), "r")) {
    char buf[256];
    while (size_t n = std::fread(buf, 1, sizeof buf, p)) out.append(buf, n);
    ::pclose(p);
  }
  return out;
}

}  // namespace vz::test

#pragma once
// The command line. A release build takes no arguments and ignores what it is given; the test
// build accepts `--automation` (WebKitWebDriver may drive the main window's web view) and
// `--test-config FILE`.
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "shell/test_config.hpp"

namespace vz::shell {

struct ShellOptions {
  bool automation = false;
  std::optional<TestConfig> test_config;
};

// `args` without the program name. Arguments the shell does not know are left to start-up.
std::expected<ShellOptions, std::string> parse_command_line(std::span<const std::string> args);

// What `--help` (or `-h`) and `--version` ask for, as GTK programs answer them: the text to print
// on standard output before the program ends with status 0, opening no window and needing no
// display. None when the arguments ask for neither; what follows "--" is no option.
std::optional<std::string> information_request(std::string_view program, std::span<const std::string> args);

}  // namespace vz::shell

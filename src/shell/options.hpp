#pragma once
// The command line. A release build takes no arguments and ignores what it is given; the test
// build accepts `--automation` (WebKitWebDriver may drive the main window's web view) and
// `--test-config FILE`.
#include <expected>
#include <optional>
#include <span>
#include <string>

#include "shell/test_config.hpp"

namespace vz::shell {

struct ShellOptions {
  bool automation = false;
  std::optional<TestConfig> test_config;
};

// `args` without the program name. Arguments the shell does not know are left to start-up.
std::expected<ShellOptions, std::string> parse_command_line(std::span<const std::string> args);

}  // namespace vz::shell

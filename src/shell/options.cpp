/*
 * Reads the command line in two ways. information_request looks for --help, -h or --version,
 * needing no display. parse_command_line gathers the shell's options, but only the test build
 * reads any arguments; a release build returns the defaults whatever it is given.
 */
#include "shell/options.hpp"

#include "common/build_info.hpp"

namespace vz::shell {

std::expected<ShellOptions, std::string> parse_command_line([[maybe_unused]] std::span<const std::string> args) {
  ShellOptions options;
#ifdef VEVOZODID_TEST_HOOKS
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    std::optional<std::string> file;
    if (arg == "--automation") {
      options.automation = true;
      continue;
    }
    // The file name may be the next argument or follow "=". A trailing --test-config with nothing
    // after it is an error.
    if (arg == "--test-config") {
      if (i + 1 == args.size()) return std::unexpected("--test-config needs a file");
      file = args[++i];
    } else if (arg.starts_with("--test-config=")) {
      file = arg.substr(std::string_view("--test-config=").size());
    } else {
      continue;  // start-up's own test flags
    }
    // A file that fails to load ends the parsing with its error. When the flag is given twice, the
    // later config replaces the earlier one.
    auto config = load_test_config(*file);
    if (!config) return std::unexpected(config.error());
    options.test_config = std::move(*config);
  }
#endif
  return options;
}

std::optional<std::string> information_request(std::string_view program, std::span<const std::string> args) {
  for (const std::string& arg : args) {
    // Scanning stops at "--", so "-- --help" asks for nothing and the program starts normally.
    if (arg == "--") break;
    if (arg == "--version") return std::string(build_info::kProductName) + " " + std::string(build_info::kVersion) + "\n";
    if (arg == "--help" || arg == "-h") {
      std::string text = "Usage:\n  " + std::string(program) + " [OPTION\u2026]\n\n" +
                         std::string(build_info::kDescription) +
                         "\n\nOptions:\n"
                         "  -h, --help                  Show help options\n"
                         "  --version                   Show the program's version\n";
#ifdef VEVOZODID_TEST_HOOKS
      text +=
          "  --automation                Let WebKitWebDriver drive the main window\n"
          "  --test-config FILE          Point the outside hosts and dialogs at a test's fakes\n";
#endif
      text += "\nThe program needs a display; its log goes to standard error (VEVOZODID_LOG sets its filter).\n";
      return text;
    }
  }
  return std::nullopt;
}

}  // namespace vz::shell

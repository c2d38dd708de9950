#include "shell/options.hpp"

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
    if (arg == "--test-config") {
      if (i + 1 == args.size()) return std::unexpected("--test-config needs a file");
      file = args[++i];
    } else if (arg.starts_with("--test-config=")) {
      file = arg.substr(std::string_view("--test-config=").size());
    } else {
      continue;  // start-up's own test flags
    }
    auto config = load_test_config(*file);
    if (!config) return std::unexpected(config.error());
    options.test_config = std::move(*config);
  }
#endif
  return options;
}

}  // namespace vz::shell

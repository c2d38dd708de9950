#pragma once
// Logging: one spdlog logger per target, filtered by VEVOZODID_LOG, coloured by VEVOZODID_LOG_STYLE.
#include <spdlog/logger.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vz::log {

inline constexpr std::string_view kApp = "zururezev_uzezud";
inline constexpr std::string_view kAudio = "zururezev_uzezud::audio";
inline constexpr std::string_view kDecoder = "zururezev_uzezud::audio::decoder";
inline constexpr std::string_view kOutput = "zururezev_uzezud::audio::output";
inline constexpr std::string_view kLibrary = "zururezev_uzezud::library";
inline constexpr std::string_view kWallet = "zururezev_uzezud::wallet";

enum class Level { trace, debug, info, warn, error, off };

struct Directive {
  std::optional<std::string> target;  // none: the default for every target
  Level level;
};

// The filter: directives of the form "level", "target" or "target=level", comma-separated.
// A target matches by prefix and the longest matching prefix wins; a target that no directive
// matches is off. Bad directives are skipped. A text without any valid directive keeps `fallback`.
class Filter {
 public:
  static Filter parse(std::string_view text, std::string_view fallback = "info");
  Level level_for(std::string_view target) const;
  const std::vector<Directive>& directives() const { return directives_; }

 private:
  std::vector<Directive> directives_;
};

enum class Style { automatic, always, never };
Style parse_style(std::optional<std::string_view> value);

// Installs the process-wide loggers from the environment; call once at start-up.
void init_from_env();
// Installs with explicit settings and an optional sink (tests capture lines through it).
void init(const Filter& filter, Style style, spdlog::sink_ptr sink = nullptr);

// The logger of one target; created on first use with the installed filter's level.
std::shared_ptr<spdlog::logger> target(std::string_view name);

}  // namespace vz::log

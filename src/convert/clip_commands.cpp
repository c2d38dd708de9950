#include "common/text.hpp"
#include "convert/commands.hpp"

namespace vz::convert {

std::expected<std::string, std::string> cmd_export_clip(const std::string& input, double start_sec, double end_sec,
                                                        const std::string& output) {
  if (!(start_sec < end_sec)) return std::unexpected("clip end must be after start");
  auto audio = read_clip_source(input);
  if (!audio) return std::unexpected(std::move(audio).error());
  auto range = clip_frames(start_sec, end_sec, audio->samples.size(), audio->channels, audio->sample_rate);
  if (!range) return std::unexpected(std::move(range).error());
  const size_t c = audio->channels == 0 ? 1 : audio->channels;
  const std::span<const float> section(audio->samples.data() + range->first * c, (range->end - range->first) * c);
  if (auto written = write_wav_clip(output, section, audio->channels, audio->sample_rate); !written)
    return std::unexpected(std::move(written).error());
  return output;
}

std::expected<std::optional<std::string>, std::string> cmd_pick_clip_output(shell::AppHandle& app,
                                                                            const std::string& suggested) {
  auto answer = shell::ask_dialog(app, shell::DialogRequest{.kind = shell::DialogRequest::Kind::save_file,
                                                            .filter = shell::FileFilter{"WAV audio", {"wav"}},
                                                            .suggested_name = suggested});
  if (answer && *answer) return text::lossy_utf8(**answer);
  return answer;
}

}  // namespace vz::convert

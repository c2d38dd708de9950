#include <algorithm>
#include <optional>

#include "common/numeric.hpp"
#include "common/text.hpp"
#include "convert/commands.hpp"

namespace vz::convert {

std::expected<std::string, std::string> cmd_export_clip(const std::string& input, double start_sec, double end_sec,
                                                        const std::string& output) {
  if (!(start_sec < end_sec)) return std::unexpected("clip end must be after start");
  // The section is cut from the frames as they are decoded and written as it goes; the file at
  // `output` is replaced only once the source has decoded to its end.
  FrameRun run;
  uint64_t first = 0;
  uint64_t end = 0;
  uint64_t frame = 0;
  std::optional<WavWriter> writer;
  std::optional<std::string> failure;
  const auto sink = [&](audio::DecodedChunk&& chunk) {
    const bool opening = !run.started();
    const std::span<const float> frames = run.frames(chunk);
    if (opening) {
      const double rate = run.sample_rate();
      first = saturate_cast<uint64_t>(std::max(start_sec, 0.0) * rate);
      end = saturate_cast<uint64_t>(end_sec * rate);
    }
    const size_t width = run.frame_width();
    const uint64_t count = frames.size() / width;
    const uint64_t from = std::max(first, frame);
    const uint64_t to = std::min(end, frame + count);
    if (from < to) {
      if (!writer) {
        auto created = WavWriter::create(output, run.channels(), run.sample_rate());
        if (!created) {
          failure = std::move(created).error();
          return false;
        }
        writer.emplace(std::move(*created));
      }
      if (auto written = writer->write(frames.subspan((from - frame) * width, (to - from) * width)); !written) {
        failure = std::move(written).error();
        return false;
      }
    }
    frame += count;
    return true;
  };
  if (auto decoded = decode_clip_source(input, sink); !decoded) return std::unexpected(std::move(decoded).error());
  if (failure) return std::unexpected(std::move(*failure));
  if (!writer) return std::unexpected("selected section is empty");
  if (auto done = writer->commit(); !done) return std::unexpected(std::move(done).error());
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

/*
 * Exports a section of a decoded source as a WAV file, and asks where to save one. cmd_export_clip
 * passes each decoded chunk through a ClipSection. It creates the WavWriter only at the first
 * non-empty cut, so the header takes the layout and rate of what the section gives. It commits
 * only after the decode ends with no recorded failure.
 */
#include <optional>

#include "common/text.hpp"
#include "convert/commands.hpp"

namespace vz::convert {

std::expected<std::string, std::string> cmd_export_clip(const std::string& input, double start_sec, double end_sec,
                                                        const std::string& output) {
  auto section = ClipSection::create(start_sec, end_sec);
  if (!section) return std::unexpected(std::move(section).error());
  // The section is cut from the frames as they are decoded and written as it goes; the file at
  // `output` is replaced only once the source has decoded to its end.
  std::optional<WavWriter> writer;
  std::optional<std::string> failure;
  // Answering false stops the decode early with success, so a create or write error is kept in
  // `failure` and reported after decode_clip_source returns.
  const auto sink = [&](audio::DecodedChunk&& chunk) {
    const std::span<const float> frames = section->cut(chunk);
    if (frames.empty()) return true;
    if (!writer) {
      auto created = WavWriter::create(output, section->run().channels(), section->run().sample_rate());
      if (!created) {
        failure = std::move(created).error();
        return false;
      }
      writer.emplace(std::move(*created));
    }
    if (auto written = writer->write(frames); !written) {
      failure = std::move(written).error();
      return false;
    }
    return true;
  };
  if (auto decoded = decode_clip_source(input, sink); !decoded) return std::unexpected(std::move(decoded).error());
  if (failure) return std::unexpected(std::move(*failure));
  // No chunk gave a frame in the section, for example a start of 90 s on a 60 s source: no writer
  // was made, so `output` is left as it was.
  if (!writer) return std::unexpected(std::string(kClipEmpty));
  if (auto done = writer->commit(); !done) return std::unexpected(std::move(done).error());
  return output;
}

std::expected<std::optional<std::string>, std::string> cmd_pick_clip_output(dialogs::DialogHost& app,
                                                                            const std::string& suggested) {
  auto answer = dialogs::ask_dialog(app, dialogs::DialogRequest{.kind = dialogs::DialogRequest::Kind::save_file,
                                                            .filter = dialogs::FileFilter{"WAV audio", {"wav"}},
                                                            .suggested_name = suggested});
  // Only a chosen path is converted; a cancelled dialog or an error passes through unchanged.
  if (answer && *answer) return text::lossy_utf8(**answer);
  return answer;
}

}  // namespace vz::convert

#include "metadata/reader.hpp"

#include <filesystem>

#include "common/files.hpp"
#include "metadata/format_readers.hpp"
#include "metadata/formats.hpp"
#include "metadata/streams.hpp"

namespace vz::metadata {

namespace {

std::expected<TrackMetadata, std::string> read_as(ReadInput& in, bool with_artwork) {
  auto tagged = read_format(in);
  if (!tagged) return std::unexpected(std::move(tagged.error()));
  return build_track_metadata(*tagged, with_artwork);
}

}  // namespace

std::expected<TrackMetadata, std::string> read_track_metadata(const std::string& path, bool with_artwork) {
  const std::string ext = std::filesystem::path(path).extension().string();
  auto format = format_from_extension(ext.empty() ? ext : ext.substr(1));
  if (!format) return std::unexpected(std::string(kUnknownExtension));

  // Opened here, not by TagLib, so that a FIFO or a device named like an audio file answers at once.
  auto fd = files::open_regular_file(path);
  if (!fd) return std::unexpected(std::move(fd.error()));
  PreadStream stream(*fd, path);  // owns the descriptor from here on
  if (!stream.isOpen()) return std::unexpected(std::string(kMalformed));

  if (*format == AudioFormat::ogg_vorbis) {
    // ".ogg" names the container; the first packet, on the first page, names the codec.
    if (auto codec = sniff_ogg(stream.view(0, 512))) format = *codec;
  }
  ReadInput in(stream, *format, with_artwork);
  return read_as(in, with_artwork);
}

std::expected<TrackMetadata, std::string> read_track_metadata_bytes(std::string_view bytes, bool with_artwork) {
  SpanStream stream(bytes);
  StreamBytes src(stream);
  const auto format = sniff_format(src.read(read_leading_tags(src).end, kSniffWindow));
  if (!format) return std::unexpected(std::string(kUnknownContent));
  ReadInput in(stream, *format, with_artwork);
  return read_as(in, with_artwork);
}

}  // namespace vz::metadata

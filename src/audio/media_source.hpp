#pragma once
// What the decoder reads: a file, bytes held by the process, or a growing download. Results use
// FFmpeg's conventions (a byte count, AVERROR_EOF at the end, another negative AVERROR on failure)
// because FFmpeg's read-ahead layer calls them directly.
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vz::audio {

class MediaSource {
 public:
  virtual ~MediaSource() = default;
  virtual int read(uint8_t* dst, int size) = 0;
  // whence: SEEK_SET, SEEK_CUR or SEEK_END; the new position or a negative AVERROR.
  virtual int64_t seek(int64_t offset, int whence) = 0;
  virtual std::optional<uint64_t> byte_len() const = 0;
  virtual bool seekable() const = 0;
  // A download still arriving: the format opens without seeking, so that it never waits for the end.
  virtual bool grows() const { return false; }
};

// A regular file opened for reading; the error is the system's text, or "not a regular file" for a
// FIFO, a device or a folder.
std::expected<std::unique_ptr<MediaSource>, std::string> open_file_source(const std::string& path);
std::unique_ptr<MediaSource> bytes_source(std::shared_ptr<const std::vector<uint8_t>> bytes);
// A file the caller has opened for reading; the source closes the descriptor.
std::unique_ptr<MediaSource> descriptor_source(int fd);

}  // namespace vz::audio

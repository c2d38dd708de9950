/*
 * Implements MediaSource over a file descriptor and over shared bytes. Each source answers reads
 * and seeks in FFmpeg's AVERROR conventions, so the format layer can call them directly. The
 * factories wrap a path, a descriptor the caller has opened, or shared bytes. A FileSource owns
 * its descriptor and closes it when it is destroyed.
 */
#include "audio/media_source.hpp"

extern "C" {
#include <libavutil/error.h>
}

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "common/files.hpp"

namespace vz::audio {

namespace {

class FileSource final : public MediaSource {
 public:
  explicit FileSource(int fd) : fd_(fd) {}
  ~FileSource() override { ::close(fd_); }
  int read(uint8_t* dst, int size) override {
    for (;;) {
      // A read interrupted by a signal is retried; any other failure is returned as AVERROR of
      // errno.
      const ssize_t n = ::read(fd_, dst, static_cast<size_t>(size));
      if (n > 0) return static_cast<int>(n);
      if (n == 0) return AVERROR_EOF;
      if (errno != EINTR) return AVERROR(errno);
    }
  }
  int64_t seek(int64_t offset, int whence) override {
    const off_t r = ::lseek(fd_, offset, whence);
    return r < 0 ? AVERROR(errno) : r;
  }
  std::optional<uint64_t> byte_len() const override {
    struct stat st {};
    if (fstat(fd_, &st) != 0) return std::nullopt;
    return static_cast<uint64_t>(st.st_size);
  }
  bool seekable() const override { return true; }

 private:
  int fd_;
};

class BytesSource final : public MediaSource {
 public:
  explicit BytesSource(std::shared_ptr<const std::vector<uint8_t>> bytes) : bytes_(std::move(bytes)) {}
  int read(uint8_t* dst, int size) override {
    const size_t len = bytes_ ? bytes_->size() : 0;
    if (pos_ >= len) return AVERROR_EOF;
    // Copies what is left, up to `size`. With 10 bytes, pos_ at 8 and size 4, n is 2 and pos_
    // becomes 10, so the next read returns AVERROR_EOF.
    const size_t n = std::min(static_cast<size_t>(size), len - pos_);
    std::memcpy(dst, bytes_->data() + pos_, n);
    pos_ += n;
    return static_cast<int>(n);
  }
  int64_t seek(int64_t offset, int whence) override {
    const auto len = static_cast<int64_t>(bytes_ ? bytes_->size() : 0);
    // Any whence other than SEEK_SET or SEEK_CUR counts from the end. A target past the end is
    // accepted; it only makes later reads return AVERROR_EOF.
    const int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? static_cast<int64_t>(pos_) : len;
    const int64_t target = base + offset;
    if (target < 0) return AVERROR(EINVAL);
    pos_ = static_cast<size_t>(target);
    return target;
  }
  std::optional<uint64_t> byte_len() const override { return bytes_ ? bytes_->size() : 0; }
  bool seekable() const override { return true; }

 private:
  std::shared_ptr<const std::vector<uint8_t>> bytes_;
  size_t pos_ = 0;
};

}  // namespace

std::expected<std::unique_ptr<MediaSource>, std::string> open_file_source(const std::string& path) {
  // Regular files only, opened without waiting: a FIFO or a device would hold the decoder for ever.
  auto fd = files::open_regular_file(path);
  if (!fd) return std::unexpected(std::move(fd.error()));
  return std::make_unique<FileSource>(*fd);
}

std::unique_ptr<MediaSource> bytes_source(std::shared_ptr<const std::vector<uint8_t>> bytes) {
  return std::make_unique<BytesSource>(std::move(bytes));
}

std::unique_ptr<MediaSource> descriptor_source(int fd) { return std::make_unique<FileSource>(fd); }

}  // namespace vz::audio

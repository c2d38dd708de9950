#include "metadata/streams.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "metadata/formats.hpp"

namespace vz::metadata {

namespace {

// Where a seek lands: never before the start, however far back it asks.
uint64_t seek_target(long offset, TagLib::IOStream::Position p, uint64_t pos, uint64_t size) {
  const long base = p == TagLib::IOStream::Beginning ? 0 : p == TagLib::IOStream::Current ? static_cast<long>(pos)
                                                                                           : static_cast<long>(size);
  const long target = base + offset;
  return target < 0 ? 0 : static_cast<uint64_t>(target);
}

constexpr size_t kScanBlock = 64 * 1024;

}  // namespace

TagLib::ByteVector SpanStream::readBlock(unsigned long length) {
  const size_t n = pos_ >= bytes_.size() ? 0 : std::min<size_t>(length, bytes_.size() - pos_);
  TagLib::ByteVector out(bytes_.data() + pos_, static_cast<unsigned int>(n));
  pos_ += n;
  return out;
}

void SpanStream::seek(long offset, Position p) {
  pos_ = static_cast<size_t>(std::min<uint64_t>(seek_target(offset, p, pos_, bytes_.size()), bytes_.size()));
}

PreadStream::PreadStream(int fd, std::string name) : fd_(fd), name_(std::move(name)) {
  struct stat st{};
  if (::fstat(fd_, &st) == 0) size_ = st.st_size;
}

PreadStream::~PreadStream() { ::close(fd_); }

TagLib::ByteVector PreadStream::readBlock(unsigned long length) {
  const auto size = static_cast<uint64_t>(std::max<int64_t>(size_, 0));
  const size_t n = pos_ >= size ? 0 : static_cast<size_t>(std::min<uint64_t>(length, size - pos_));
  TagLib::ByteVector out;
  if (n == 0) return out;
  if (n > kWindow) {
    out.resize(static_cast<unsigned int>(n));
    out.resize(static_cast<unsigned int>(pread_all(out.data(), n, pos_)));
  } else {
    const Window& w = window_for(pos_, n);
    const size_t from = static_cast<size_t>(pos_ - w.at);
    const size_t got = w.bytes.size() > from ? std::min(n, w.bytes.size() - from) : 0;
    out = TagLib::ByteVector(w.bytes.data() + from, static_cast<unsigned int>(got));
  }
  pos_ += out.size();
  return out;
}

void PreadStream::seek(long offset, Position p) {
  pos_ = seek_target(offset, p, pos_, static_cast<uint64_t>(std::max<int64_t>(size_, 0)));
}

uint64_t PreadStream::next_data(uint64_t at) {
  const off_t data = ::lseek(fd_, static_cast<off_t>(at), SEEK_DATA);
  if (data >= 0) return std::max(at, static_cast<uint64_t>(data));
  // ENXIO: nothing but a hole up to the end. Other errors (no SEEK_DATA here) tell nothing.
  return errno == ENXIO ? std::max<uint64_t>(at, static_cast<uint64_t>(std::max<int64_t>(size_, 0))) : at;
}

size_t PreadStream::pread_all(char* into, size_t n, uint64_t at) {
  size_t got = 0;
  while (got < n) {
    const ssize_t r = ::pread(fd_, into + got, n - got, static_cast<off_t>(at + got));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    got += static_cast<size_t>(r);
  }
  return got;
}

// A window that holds [at, at + n), loaded over the one used less recently when neither does.
const PreadStream::Window& PreadStream::window_for(uint64_t at, size_t n) {
  for (size_t i = 0; i < 2; ++i) {
    Window& w = windows_[(recent_ + i) % 2];
    if (w.loaded && at >= w.at && at + n <= w.at + w.bytes.size()) {
      recent_ = (recent_ + i) % 2;
      return w;
    }
  }
  recent_ = (recent_ + 1) % 2;
  Window& w = windows_[recent_];
  // Aligned down, so reads just before a window's start (tags read backwards) often hit too.
  w.at = at - at % 4096;
  if (at + n > w.at + kWindow) w.at = at;
  w.bytes.resize(kWindow);
  w.bytes.resize(pread_all(w.bytes.data(), kWindow, w.at));
  w.loaded = true;
  return w;
}

WindowStream::WindowStream(ReadOnlyStream& whole, uint64_t from, uint64_t to)
    : whole_(whole), from_(static_cast<long>(from)), length_(static_cast<long>(to > from ? to - from : 0)) {}

TagLib::ByteVector WindowStream::readBlock(unsigned long length) {
  if (pos_ >= length_) return {};
  whole_.seek(from_ + pos_);
  TagLib::ByteVector out = whole_.readBlock(std::min<unsigned long>(length, static_cast<unsigned long>(length_ - pos_)));
  pos_ += static_cast<long>(out.size());
  return out;
}

void WindowStream::seek(long offset, Position p) {
  pos_ = static_cast<long>(seek_target(offset, p, static_cast<uint64_t>(pos_), static_cast<uint64_t>(length_)));
}

uint64_t StreamSource::size() {
  if (size_ < 0) size_ = std::max<long>(stream_.length(), 0);
  return static_cast<uint64_t>(size_);
}

std::string StreamSource::read(uint64_t offset, size_t n) {
  if (n > kWindow) return read_direct(offset, n);
  if (offset < window_at_ || offset + n > window_at_ + window_.size()) {
    window_ = read_direct(offset, kWindow);
    window_at_ = offset;
  }
  const size_t from = static_cast<size_t>(offset - window_at_);
  return window_.substr(std::min(from, window_.size()), n);
}

std::string StreamSource::read_direct(uint64_t offset, size_t n) {
  stream_.seek(static_cast<long>(offset));
  const TagLib::ByteVector v = stream_.readBlock(n);
  return std::string(v.data(), v.size());
}

namespace {

// The first byte at or after `at` that is not zero, or the end.
uint64_t skip_zeros(StreamSource& src, uint64_t at) {
  const uint64_t size = src.size();
  while (at < size) {
    at = src.next_data(at);
    if (at >= size) break;
    const std::string block = src.read(at, kScanBlock);
    if (block.empty()) break;
    const size_t nonzero = block.find_first_not_of('\0');
    if (nonzero != std::string::npos) return at + nonzero;
    at += block.size();
  }
  return size;
}

}  // namespace

LeadingTags read_leading_tags(StreamSource& src) {
  LeadingTags tags;
  uint64_t at = 0;
  for (;;) {
    const size_t size = id3v2_size(src.read(at, 10));
    if (size == 0) break;
    if (at == 0) tags.id3v2 = true;
    at = skip_zeros(src, at + size);
  }
  tags.end = at;
  return tags;
}

std::optional<uint64_t> find_marker_after(StreamSource& src, std::string_view marker, uint64_t from) {
  const uint64_t stop = std::min(src.size(), from + kSearchReach + marker.size() - 1);
  // Read in blocks that overlap by the marker's length, so a marker across two blocks is found.
  for (uint64_t at = from; at + marker.size() <= stop; at += kScanBlock) {
    const std::string block = src.read(at, static_cast<size_t>(std::min<uint64_t>(kScanBlock + marker.size() - 1, stop - at)));
    const size_t found = block.find(marker);
    if (found != std::string::npos) return at + found;
  }
  return std::nullopt;
}

bool marker_before(StreamSource& src, std::string_view marker, uint64_t floor, uint64_t end) {
  const uint64_t from = std::max(end > kSearchReach ? end - kSearchReach : 0, floor);
  // Blocks from the end backwards: the last page or frame is usually in the first one read.
  for (uint64_t to = end; to > from && to - from >= marker.size();) {
    const uint64_t at = to - from > kScanBlock ? to - kScanBlock : from;
    const uint64_t last = std::min(end, to + marker.size() - 1);
    if (src.read(at, static_cast<size_t>(last - at)).rfind(marker) != std::string::npos) return true;
    to = at;
  }
  return false;
}

}  // namespace vz::metadata

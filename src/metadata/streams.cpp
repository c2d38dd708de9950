#include "metadata/streams.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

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

constexpr uint64_t kPage = 4096;
// A file this small is read whole at its first read: one system call serves every later one.
constexpr uint64_t kReadWhole = 32 * 1024;

uint64_t page_down(uint64_t at) { return at - at % kPage; }
uint64_t page_up(uint64_t at) { return page_down(at + kPage - 1); }

// Window buffers outlive their stream, for the next stream on the same thread: a scan opens
// thousands of files one after another, and buffers allocated and freed for each one made the
// allocator hand its memory back to the system and fault it in again for the next file. TagLib's
// buffers come only zero-filled; kept, one is cleared once, not once per file.
thread_local std::vector<TagLib::ByteVector> spare_windows;

TagLib::ByteVector take_window_buffer(size_t size) {
  if (spare_windows.empty()) return TagLib::ByteVector(static_cast<unsigned int>(size));
  TagLib::ByteVector buffer = spare_windows.back();
  spare_windows.pop_back();
  return buffer;
}

void give_window_buffer(const TagLib::ByteVector& buffer) {
  if (!buffer.isEmpty() && spare_windows.size() < 2) spare_windows.push_back(buffer);
}

}  // namespace

std::string ReadOnlyStream::copy(uint64_t at, size_t n) {
  std::string out;
  while (out.size() < n) {
    const std::string_view part = view(at + out.size(), std::min(n - out.size(), kViewMax));
    if (part.empty()) break;
    out.append(part);
  }
  return out;
}

TagLib::ByteVector SpanStream::readBlock(unsigned long length) {
  const std::string_view bytes = view(pos_, length);
  pos_ += bytes.size();
  return TagLib::ByteVector(bytes.data(), static_cast<unsigned int>(bytes.size()));
}

void SpanStream::seek(long offset, Position p) {
  pos_ = static_cast<size_t>(std::min<uint64_t>(seek_target(offset, p, pos_, bytes_.size()), bytes_.size()));
}

std::string_view SpanStream::view(uint64_t at, size_t n) {
  return at >= bytes_.size() ? std::string_view() : bytes_.substr(static_cast<size_t>(at), n);
}

PreadStream::PreadStream(int fd, std::string name) : fd_(fd), name_(std::move(name)) {
  struct stat st{};
  if (::fstat(fd_, &st) == 0) size_ = st.st_size;
}

PreadStream::~PreadStream() {
  ::close(fd_);
  for (const Window& w : windows_) give_window_buffer(w.bytes);
}

TagLib::ByteVector PreadStream::readBlock(unsigned long length) {
  const uint64_t size = file_size();
  const size_t n = pos_ >= size ? 0 : static_cast<size_t>(std::min<uint64_t>(length, size - pos_));
  if (n == 0) return {};
  if (n <= kWindow) {
    const Window& w = window_for(pos_, n);
    const size_t from = static_cast<size_t>(pos_ - w.at);
    TagLib::ByteVector out = w.bytes.mid(static_cast<unsigned int>(from),
                                         static_cast<unsigned int>(w.size > from ? std::min(n, w.size - from) : 0));
    pos_ += out.size();
    return out;
  }
  // Larger than a window (a tag with a picture): straight into TagLib's buffer, which it only
  // makes zero-filled, after what a window already holds of its start.
  TagLib::ByteVector out(static_cast<unsigned int>(n));
  const size_t held = copy_held(pos_, n, out.data());
  out.resize(static_cast<unsigned int>(held + pread_all(out.data() + held, n - held, pos_ + held)));
  pos_ += out.size();
  return out;
}

void PreadStream::seek(long offset, Position p) { pos_ = seek_target(offset, p, pos_, file_size()); }

std::string_view PreadStream::view(uint64_t at, size_t n) {
  const uint64_t size = file_size();
  n = at >= size ? 0 : static_cast<size_t>(std::min<uint64_t>({n, size - at, kWindow}));
  if (n == 0) return {};
  const Window& w = window_for(at, n);
  const size_t from = static_cast<size_t>(at - w.at);
  return std::string_view(w.held() + from, w.size > from ? std::min(n, w.size - from) : 0);
}

std::string PreadStream::copy(uint64_t at, size_t n) {
  const uint64_t size = file_size();
  n = at >= size ? 0 : static_cast<size_t>(std::min<uint64_t>(n, size - at));
  if (n <= kWindow) return std::string(view(at, n));
  std::string out;
  out.resize_and_overwrite(n, [&](char* into, size_t) {
    const size_t held = copy_held(at, n, into);
    return held + pread_all(into + held, n - held, at + held);
  });
  return out;
}

uint64_t PreadStream::next_data(uint64_t at) {
  const off_t data = ::lseek(fd_, static_cast<off_t>(at), SEEK_DATA);
  if (data >= 0) return std::max(at, static_cast<uint64_t>(data));
  // ENXIO: nothing but a hole up to the end. Other errors (no SEEK_DATA here) tell nothing.
  return errno == ENXIO ? std::max(at, file_size()) : at;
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

size_t PreadStream::copy_held(uint64_t at, size_t n, char* into) {
  for (const Window& w : windows_) {
    if (!w.holds(at, at)) continue;
    const size_t held = static_cast<size_t>(std::min<uint64_t>(n, w.at + w.size - at));
    std::memcpy(into, w.held() + (at - w.at), held);
    return held;
  }
  return 0;
}

const PreadStream::Window& PreadStream::window_for(uint64_t at, size_t n) {
  const uint64_t size = file_size();
  for (size_t i = 0; i < 2; ++i) {
    const size_t k = (recent_ + i) % 2;
    if (windows_[k].holds(at, at + n)) {
      recent_ = k;
      return windows_[k];
    }
  }
  // A read that starts within a window and fits its buffer reads on from the window's end.
  for (size_t k = 0; k < 2; ++k) {
    Window& w = windows_[k];
    if (!w.holds(at, at) || at + n > w.at + kWindow) continue;
    const uint64_t end = std::min({page_up(at + n), w.at + kWindow, size});
    w.size += pread_all(w.bytes.data() + w.size, static_cast<size_t>(end - (w.at + w.size)), w.at + w.size);
    recent_ = k;
    return w;
  }
  // Otherwise the window used less recently takes the pages the read touches (a small file whole);
  // what a window holds of their start is moved there rather than read again.
  recent_ = (recent_ + 1) % 2;
  Window& w = windows_[recent_];
  if (w.bytes.isEmpty()) w.bytes = take_window_buffer(kWindow);
  uint64_t from = size <= kReadWhole ? 0 : page_down(at);
  if (at + n > from + kWindow) from = at;
  const uint64_t end = size <= kReadWhole ? size : std::min({page_up(at + n), from + kWindow, size});
  // Written through TagLib's mutable access, which first copies a buffer whose parts TagLib
  // still holds: those parts keep the bytes they were given.
  char* into = w.bytes.data();
  size_t held = 0;
  for (const Window* source : {&w, &windows_[(recent_ + 1) % 2]}) {
    if (!source->holds(from, from)) continue;
    held = static_cast<size_t>(std::min(end, source->at + source->size) - from);
    std::memmove(into, source->held() + (from - source->at), held);
    break;
  }
  w.at = from;
  w.size = held + pread_all(into + held, static_cast<size_t>(end - from) - held, from + held);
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

std::string_view WindowStream::view(uint64_t at, size_t n) {
  const auto length = static_cast<uint64_t>(length_);
  if (at >= length) return {};
  return whole_.view(static_cast<uint64_t>(from_) + at, static_cast<size_t>(std::min<uint64_t>(n, length - at)));
}

uint64_t StreamBytes::size() {
  if (size_ < 0) size_ = std::max<long>(stream_.length(), 0);
  return static_cast<uint64_t>(size_);
}

namespace {

// The first byte at or after `at` that is not zero, or the end. Only a block of nothing but zeros
// asks the file where its data goes on: a hole of a sparse file is skipped unread.
uint64_t skip_zeros(StreamBytes& src, uint64_t at) {
  const uint64_t size = src.size();
  for (size_t block = next_search_block(0); at < size; block = next_search_block(block)) {
    const std::string_view bytes = src.view(at, block);
    if (bytes.empty()) break;
    const size_t nonzero = bytes.find_first_not_of('\0');
    if (nonzero != std::string_view::npos) return at + nonzero;
    at = src.next_data(at + bytes.size());
  }
  return size;
}

}  // namespace

LeadingTags read_leading_tags(StreamBytes& src) {
  LeadingTags tags;
  uint64_t at = 0;
  for (;;) {
    const size_t size = id3v2_size(src.view(at, 10));
    if (size == 0) break;
    if (at == 0) tags.id3v2 = true;
    at = skip_zeros(src, at + size);
  }
  tags.end = at;
  return tags;
}

std::optional<uint64_t> find_marker_after(StreamBytes& src, std::string_view marker, uint64_t from) {
  const uint64_t stop = std::min(src.size(), from + kSearchReach + marker.size() - 1);
  // Blocks overlap by the marker's length less one, so a marker across two blocks is found.
  const size_t overlap = marker.size() - 1;
  for (uint64_t at = from, block = next_search_block(0); at + marker.size() <= stop; block = next_search_block(block)) {
    const size_t want = static_cast<size_t>(std::min<uint64_t>(std::min(block, kViewMax - overlap) + overlap, stop - at));
    const std::string_view bytes = src.view(at, want);
    const size_t found = bytes.find(marker);
    if (found != std::string_view::npos) return at + found;
    if (bytes.size() <= overlap) break;
    at += bytes.size() - overlap;
  }
  return std::nullopt;
}

bool marker_before(StreamBytes& src, std::string_view marker, uint64_t floor, uint64_t end) {
  const uint64_t from = std::max(end > kSearchReach ? end - kSearchReach : 0, floor);
  const size_t overlap = marker.size() - 1;
  // Blocks from the end backwards: the last page or frame is usually in the first one read.
  for (uint64_t to = end, block = next_search_block(0); to > from && to - from >= marker.size();
       block = next_search_block(block)) {
    const uint64_t last = std::min(end, to + overlap);
    const size_t span = std::min<size_t>(static_cast<size_t>(block), kViewMax - overlap);
    const uint64_t at = to - from > span ? to - span : from;
    if (src.view(at, static_cast<size_t>(last - at)).rfind(marker) != std::string_view::npos) return true;
    to = at;
  }
  return false;
}

}  // namespace vz::metadata

#pragma once
// The read-only byte streams the tag readers run over (a file read with pread, bytes the process
// holds, a window of another stream), the raw-byte view of one for the hand-written readers, and
// the bounded searches that stand in for TagLib's whole-file ones.
#include <taglib/tfile.h>
#include <taglib/tiostream.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "metadata/raw_tags.hpp"

namespace vz::metadata {

// How many bytes one view of a stream may ask for.
inline constexpr size_t kViewMax = 64 * 1024;

// The part of TagLib's stream that writes: the readers here never write. Besides TagLib's reads,
// which copy, the hand-written readers and the searches look at the bytes in place.
class ReadOnlyStream : public TagLib::IOStream {
 public:
  void writeBlock(const TagLib::ByteVector&) override {}
  void insert(const TagLib::ByteVector&, unsigned long, unsigned long) override {}
  void removeBlock(unsigned long, unsigned long) override {}
  bool readOnly() const override { return true; }
  void truncate(long) override {}
  // Up to n (at most kViewMax) bytes at `at`, fewer at the end, where the stream holds them: valid
  // until the stream is read again. Moves no position.
  virtual std::string_view view(uint64_t at, size_t n) = 0;
  // Up to n bytes at `at`, fewer at the end, of any length.
  virtual std::string copy(uint64_t at, size_t n);
  // The first offset at or after `at` that may hold a byte other than zero: a hole of a sparse
  // file holds none.
  virtual uint64_t next_data(uint64_t at) { return at; }
};

// Bytes owned by the caller, so the byte form needs no copy.
class SpanStream final : public ReadOnlyStream {
 public:
  explicit SpanStream(std::string_view bytes) : bytes_(bytes) {}
  TagLib::FileName name() const override { return ""; }
  TagLib::ByteVector readBlock(unsigned long length) override;
  bool isOpen() const override { return true; }
  void seek(long offset, Position p = Beginning) override;
  long tell() const override { return static_cast<long>(pos_); }
  long length() override { return static_cast<long>(bytes_.size()); }
  std::string_view view(uint64_t at, size_t n) override;
  std::string copy(uint64_t at, size_t n) override { return std::string(view(at, n)); }

 private:
  std::string_view bytes_;
  size_t pos_ = 0;
};

// An open file, read with pread into two windows of at most 64 KiB (the readers go back and forth
// between the head of a file and tags at its end); it keeps the position itself, so TagLib's many
// small seeks and reads cost no system call each. A window is loaded with what the read asks for,
// rounded out to whole pages (a small file whole), and a read that goes on past its end grows it:
// each byte comes from the file once, and no buffer is cleared before it is read into. Owns the
// descriptor.
class PreadStream final : public ReadOnlyStream {
 public:
  PreadStream(int fd, std::string name);
  ~PreadStream() override;
  PreadStream(const PreadStream&) = delete;
  PreadStream& operator=(const PreadStream&) = delete;

  TagLib::FileName name() const override { return name_.c_str(); }
  TagLib::ByteVector readBlock(unsigned long length) override;
  bool isOpen() const override { return size_ >= 0; }
  void seek(long offset, Position p = Beginning) override;
  long tell() const override { return static_cast<long>(pos_); }
  long length() override { return static_cast<long>(size_ < 0 ? 0 : size_); }
  std::string_view view(uint64_t at, size_t n) override;
  std::string copy(uint64_t at, size_t n) override;
  uint64_t next_data(uint64_t at) override;

 private:
  static constexpr size_t kWindow = kViewMax;
  // TagLib's own buffer type, so that its reads are answered with a part of the window, shared
  // rather than copied (a part that TagLib keeps is copied only if the window is loaded again
  // while the part lives).
  struct Window {
    uint64_t at = 0;
    size_t size = 0;  // bytes held from `at`; 0: none
    TagLib::ByteVector bytes;  // kWindow long once used
    bool holds(uint64_t from, uint64_t to) const { return size > 0 && from >= at && to <= at + size; }
    const char* held() const { return bytes.data(); }
  };
  uint64_t file_size() const { return static_cast<uint64_t>(size_ < 0 ? 0 : size_); }
  size_t pread_all(char* into, size_t n, uint64_t at);
  // The bytes [at, at + n) (within the file, n at most kWindow) held by a window.
  const Window& window_for(uint64_t at, size_t n);
  // What a window holds of the bytes from `at` on, copied to `into`: the leading part of a read
  // that need not come from the file again.
  size_t copy_held(uint64_t at, size_t n, char* into);

  int fd_;
  std::string name_;
  int64_t size_ = -1;
  uint64_t pos_ = 0;
  Window windows_[2];
  size_t recent_ = 0;
};

// Bytes [from, to) of another stream, read as a whole stream: TagLib's own searches run over it
// and end at its edges.
class WindowStream final : public ReadOnlyStream {
 public:
  WindowStream(ReadOnlyStream& whole, uint64_t from, uint64_t to);
  TagLib::FileName name() const override { return whole_.name(); }
  TagLib::ByteVector readBlock(unsigned long length) override;
  bool isOpen() const override { return true; }
  void seek(long offset, Position p = Beginning) override;
  long tell() const override { return pos_; }
  long length() override { return length_; }
  std::string_view view(uint64_t at, size_t n) override;

 private:
  ReadOnlyStream& whole_;
  long from_, length_;
  long pos_ = 0;
};

// A TagLib file over a stream, for TagLib's tag and frame-header classes, which read from one.
class RawFile final : public TagLib::File {
 public:
  explicit RawFile(TagLib::IOStream* stream) : TagLib::File(stream) {}
  TagLib::Tag* tag() const override { return nullptr; }
  TagLib::AudioProperties* audioProperties() const override { return nullptr; }
  bool save() override { return false; }
};

// The raw bytes of a stream for the hand-written readers.
class StreamBytes final : public ByteReader {
 public:
  explicit StreamBytes(ReadOnlyStream& stream) : stream_(stream) {}
  uint64_t size() override;
  std::string read(uint64_t offset, size_t n) override { return stream_.copy(offset, n); }
  // The same bytes in place, as ReadOnlyStream::view.
  std::string_view view(uint64_t offset, size_t n) { return stream_.view(offset, n); }
  uint64_t next_data(uint64_t at) { return stream_.next_data(at); }

 private:
  ReadOnlyStream& stream_;
  int64_t size_ = -1;
};

// The ID3v2 tags a stream starts with, as many as follow each other, with the zeros that pad
// them: writers stack tags, and a rewritten tag often leaves its old room behind as zeros.
struct LeadingTags {
  bool id3v2 = false;       // a tag starts at offset 0 (the one whose items are read)
  uint64_t end = 0;         // past the last leading tag and the zeros after it: where content starts
};
LeadingTags read_leading_tags(StreamBytes& src);

// How far from where content starts its first frame or its format's marker is looked for, and how
// far back from its end its last frame or page (for the duration). TagLib searches a whole file for
// these, a byte at a time: a large file without audio kept it busy for minutes. Real files have
// them within a few kilobytes of the tags.
inline constexpr uint64_t kSearchReach = uint64_t{1} << 20;

// The size of a search's next block after one of `block` bytes (0 before the first): a page first,
// since what is looked for is most often right there, then twice the last, up to a view.
inline size_t next_search_block(size_t block) { return block == 0 ? 4096 : std::min(2 * block, kViewMax); }

// Where `marker` first starts within [from, from + kSearchReach).
std::optional<uint64_t> find_marker_after(StreamBytes& src, std::string_view marker, uint64_t from);
// Whether `marker` starts within the last kSearchReach bytes before `end`, not before `floor`.
bool marker_before(StreamBytes& src, std::string_view marker, uint64_t floor, uint64_t end);

}  // namespace vz::metadata

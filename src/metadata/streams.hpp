#pragma once
// The read-only byte streams the tag readers run over (a file read with pread, bytes the process
// holds, a window of another stream), the raw-byte view of one for the hand-written readers, and
// the bounded searches that stand in for TagLib's whole-file ones.
#include <taglib/tfile.h>
#include <taglib/tiostream.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "metadata/raw_tags.hpp"

namespace vz::metadata {

// The part of TagLib's stream that writes: the readers here never write.
class ReadOnlyStream : public TagLib::IOStream {
 public:
  void writeBlock(const TagLib::ByteVector&) override {}
  void insert(const TagLib::ByteVector&, unsigned long, unsigned long) override {}
  void removeBlock(unsigned long, unsigned long) override {}
  bool readOnly() const override { return true; }
  void truncate(long) override {}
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

 private:
  std::string_view bytes_;
  size_t pos_ = 0;
};

// An open file, read with pread into two cached windows (the readers go back and forth between
// the head of a file and tags at its end); it keeps the position itself, so TagLib's many small
// seeks and reads cost no system call each. Owns the descriptor.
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
  uint64_t next_data(uint64_t at) override;

 private:
  static constexpr size_t kWindow = 64 * 1024;
  struct Window {
    uint64_t at = 0;
    std::string bytes;
    bool loaded = false;
  };
  size_t pread_all(char* into, size_t n, uint64_t at);
  const Window& window_for(uint64_t at, size_t n);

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

// The raw bytes of a stream for the hand-written readers; small reads (block and chunk headers)
// are served from a read-ahead window.
class StreamSource final : public ByteSource {
 public:
  explicit StreamSource(ReadOnlyStream& stream) : stream_(stream) {}
  uint64_t size() override;
  std::string read(uint64_t offset, size_t n) override;
  uint64_t next_data(uint64_t at) { return stream_.next_data(at); }

 private:
  std::string read_direct(uint64_t offset, size_t n);
  static constexpr size_t kWindow = 4096;
  ReadOnlyStream& stream_;
  int64_t size_ = -1;
  std::string window_;
  uint64_t window_at_ = 0;
};

// The ID3v2 tags a stream starts with, as many as follow each other, with the zeros that pad
// them: writers stack tags, and a rewritten tag often leaves its old room behind as zeros.
struct LeadingTags {
  bool id3v2 = false;       // a tag starts at offset 0 (the one whose items are read)
  uint64_t end = 0;         // past the last leading tag and the zeros after it: where content starts
};
LeadingTags read_leading_tags(StreamSource& src);

// How far from where content starts its first frame or its format's marker is looked for, and how
// far back from its end its last frame or page (for the duration). TagLib searches a whole file for
// these, a byte at a time: a large file without audio kept it busy for minutes. Real files have
// them within a few kilobytes of the tags.
inline constexpr uint64_t kSearchReach = uint64_t{1} << 20;

// Where `marker` first starts within [from, from + kSearchReach).
std::optional<uint64_t> find_marker_after(StreamSource& src, std::string_view marker, uint64_t from);
// Whether `marker` starts within the last kSearchReach bytes before `end`, not before `floor`.
bool marker_before(StreamSource& src, std::string_view marker, uint64_t floor, uint64_t end);

}  // namespace vz::metadata

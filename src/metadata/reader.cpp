#include "metadata/reader.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <taglib/aifffile.h>
#include <taglib/apefooter.h>
#include <taglib/apetag.h>
#include <taglib/apefile.h>
#include <taglib/attachedpictureframe.h>
#include <taglib/flacfile.h>
#include <taglib/id3v1tag.h>
#include <taglib/id3v2tag.h>
#include <taglib/infotag.h>
#include <taglib/mp4file.h>
#include <taglib/mpcfile.h>
#include <taglib/mpegfile.h>
#include <taglib/mpegproperties.h>
#include <taglib/oggflacfile.h>
#include <taglib/opusfile.h>
#include <taglib/speexfile.h>
#include <taglib/tiostream.h>
#include <taglib/unsynchronizedlyricsframe.h>
#include <taglib/vorbisfile.h>
#include <taglib/wavfile.h>
#include <taglib/wavpackfile.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <memory>

#include "common/files.hpp"
#include "metadata/formats.hpp"
#include "metadata/raw_tags.hpp"

namespace vz::metadata {

namespace {

// The part of TagLib's stream that writes: the readers here never write.
class ReadOnlyStream : public TagLib::IOStream {
 public:
  void writeBlock(const TagLib::ByteVector&) override {}
  void insert(const TagLib::ByteVector&, unsigned long, unsigned long) override {}
  void removeBlock(unsigned long, unsigned long) override {}
  bool readOnly() const override { return true; }
  void truncate(long) override {}
};

// A read-only TagLib stream over bytes owned by the caller, so the byte form needs no copy.
class SpanStream final : public ReadOnlyStream {
 public:
  explicit SpanStream(std::string_view bytes) : bytes_(bytes) {}
  TagLib::FileName name() const override { return ""; }
  TagLib::ByteVector readBlock(unsigned long length) override {
    const size_t n = std::min<size_t>(length, bytes_.size() - pos_);
    TagLib::ByteVector out(bytes_.data() + pos_, static_cast<unsigned int>(n));
    pos_ += n;
    return out;
  }
  bool isOpen() const override { return true; }
  void seek(long offset, Position p) override {
    long base = p == Beginning ? 0 : p == Current ? static_cast<long>(pos_) : static_cast<long>(bytes_.size());
    const long target = base + offset;
    pos_ = target < 0 ? 0 : std::min<size_t>(static_cast<size_t>(target), bytes_.size());
  }
  long tell() const override { return static_cast<long>(pos_); }
  long length() override { return static_cast<long>(bytes_.size()); }

 private:
  std::string_view bytes_;
  size_t pos_ = 0;
};

// A read-only TagLib stream over an open file that reads with pread into two cached windows (the
// readers go back and forth between the head of a file and tags at its end) and keeps the
// position itself: TagLib's many small seeks and reads cost no system call each.
class PreadStream final : public ReadOnlyStream {
 public:
  PreadStream(int fd, std::string path) : fd_(fd), path_(std::move(path)) {
    struct stat st{};
    if (::fstat(fd_, &st) == 0) size_ = st.st_size;
  }
  ~PreadStream() override { ::close(fd_); }
  PreadStream(const PreadStream&) = delete;
  PreadStream& operator=(const PreadStream&) = delete;

  TagLib::FileName name() const override { return path_.c_str(); }
  TagLib::ByteVector readBlock(unsigned long length) override {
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
  bool isOpen() const override { return size_ >= 0; }
  void seek(long offset, Position p = Beginning) override {
    const long base = p == Beginning ? 0 : p == Current ? static_cast<long>(pos_) : static_cast<long>(size_);
    const long target = base + offset;
    pos_ = target < 0 ? 0 : static_cast<uint64_t>(target);
  }
  long tell() const override { return static_cast<long>(pos_); }
  long length() override { return static_cast<long>(std::max<int64_t>(size_, 0)); }

 private:
  static constexpr size_t kWindow = 64 * 1024;
  struct Window {
    uint64_t at = 0;
    std::string bytes;
    bool loaded = false;
  };

  size_t pread_all(char* into, size_t n, uint64_t at) {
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
  const Window& window_for(uint64_t at, size_t n) {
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

  int fd_;
  std::string path_;
  int64_t size_ = -1;
  uint64_t pos_ = 0;
  Window windows_[2];
  size_t recent_ = 0;
};

// The raw bytes of whatever TagLib file is open, for the hand-written readers.
class FileSource final : public ByteSource {
 public:
  explicit FileSource(TagLib::File& f) : file_(f) {}
  uint64_t size() override {
    if (size_ < 0) size_ = std::max<long>(file_.length(), 0);  // TagLib seeks to learn it
    return static_cast<uint64_t>(size_);
  }
  // Small reads (block and chunk headers) are served from a read-ahead window: every read of
  // the file is a seek and a read call.
  std::string read(uint64_t offset, size_t n) override {
    if (n > kWindow) return read_direct(offset, n);
    if (offset < window_at_ || offset + n > window_at_ + window_.size()) {
      window_ = read_direct(offset, kWindow);
      window_at_ = offset;
    }
    const size_t from = static_cast<size_t>(offset - window_at_);
    return window_.substr(std::min(from, window_.size()), n);
  }

 private:
  std::string read_direct(uint64_t offset, size_t n) {
    file_.seek(static_cast<long>(offset));
    const TagLib::ByteVector v = file_.readBlock(n);
    return std::string(v.data(), v.size());
  }

  static constexpr size_t kWindow = 4096;
  TagLib::File& file_;
  long size_ = -1;
  std::string window_;
  uint64_t window_at_ = 0;
};

// TagLib has no ADTS reader; this gives its tag classes a file to read from.
class RawFile final : public TagLib::File {
 public:
  explicit RawFile(TagLib::IOStream* stream) : TagLib::File(stream) {}
  TagLib::Tag* tag() const override { return nullptr; }
  TagLib::AudioProperties* audioProperties() const override { return nullptr; }
  bool save() override { return false; }
};

// Bytes [from, to) of another stream, read as a whole stream: TagLib's own searches run over it
// and end at its edges.
class WindowStream final : public ReadOnlyStream {
 public:
  WindowStream(TagLib::IOStream& whole, long from, long to) : whole_(whole), from_(from), length_(to - from) {}
  TagLib::FileName name() const override { return whole_.name(); }
  TagLib::ByteVector readBlock(unsigned long length) override {
    if (pos_ >= length_) return {};
    whole_.seek(from_ + pos_);
    TagLib::ByteVector out = whole_.readBlock(std::min<unsigned long>(length, static_cast<unsigned long>(length_ - pos_)));
    pos_ += static_cast<long>(out.size());
    return out;
  }
  bool isOpen() const override { return true; }
  void seek(long offset, Position p) override {
    const long base = p == Beginning ? 0 : p == Current ? pos_ : length_;
    pos_ = std::max(base + offset, 0L);
  }
  long tell() const override { return pos_; }
  long length() override { return length_; }

 private:
  TagLib::IOStream& whole_;
  long from_, length_;
  long pos_ = 0;
};

// How far from a stream's start its first frame or its format's marker is looked for, and how far
// back from its end its last frame or page (for the duration). TagLib searches a whole file for
// these, a byte at a time: a large file without audio kept it busy for minutes. Real files have
// them within a few kilobytes of their ends.
constexpr long kSearchReach = 1L << 20;

// Whether `marker` starts within [from, from + kSearchReach) of the stream.
bool marker_after(TagLib::IOStream& stream, const char* marker, long from) {
  const TagLib::ByteVector wanted(marker);
  stream.seek(from);
  const TagLib::ByteVector bytes = stream.readBlock(kSearchReach + wanted.size() - 1);
  stream.seek(0);
  return bytes.find(wanted) >= 0;
}

// Whether `marker` starts within the last kSearchReach bytes before `end`.
bool marker_before(TagLib::IOStream& stream, const char* marker, long end) {
  const long from = std::max(end - kSearchReach, 0L);
  stream.seek(from);
  const TagLib::ByteVector bytes = stream.readBlock(static_cast<unsigned long>(end - from));
  stream.seek(0);
  return bytes.find(TagLib::ByteVector(marker)) >= 0;
}

// Where an MPEG stream's first and last frames are searched for, bounded: TagLib's own search over
// the window finds what its search over the whole stream would find first.
bool mpeg_first_frame_near_start(TagLib::IOStream& stream, long head_tag) {
  WindowStream window(stream, 0, std::min(stream.length(), head_tag + kSearchReach));
  TagLib::MPEG::File file(&window, TagLib::ID3v2::FrameFactory::instance(), false);
  const bool found = file.isValid() && file.firstFrameOffset() >= 0;
  stream.seek(0);
  return found;
}

bool mpeg_last_frame_near_end(TagLib::IOStream& stream, long end) {
  WindowStream window(stream, std::max(end - kSearchReach, 0L), end);
  TagLib::MPEG::File file(&window, TagLib::ID3v2::FrameFactory::instance(), false);
  const bool found = file.isValid() && file.lastFrameOffset() >= 0;
  stream.seek(0);
  return found;
}

std::string utf8(const TagLib::String& s) { return s.to8Bit(true); }
std::string bytes_of(const TagLib::ByteVector& v) { return std::string(v.data(), v.size()); }

// Pictures are copied only when asked for: a scan of thousands of files wants none.
Tag from_id3v2(const TagLib::ID3v2::Tag& id3, bool with_pictures) {
  Tag tag{TagKind::id3v2, {}, {}};
  for (const TagLib::ID3v2::Frame* frame : id3.frameList()) {
    const TagLib::ByteVector id = frame->frameID();
    if (id == "TIT2") tag.items.push_back({ItemKey::track_title, utf8(frame->toString())});
    else if (id == "TPE1") tag.items.push_back({ItemKey::track_artist, utf8(frame->toString())});
    else if (id == "TALB") tag.items.push_back({ItemKey::album_title, utf8(frame->toString())});
    else if (id == "USLT") {
      if (auto* uslt = dynamic_cast<const TagLib::ID3v2::UnsynchronizedLyricsFrame*>(frame))
        tag.items.push_back({ItemKey::lyrics, utf8(uslt->text())});
    } else if (id == "APIC" && with_pictures) {
      if (auto* apic = dynamic_cast<const TagLib::ID3v2::AttachedPictureFrame*>(frame))
        tag.pictures.push_back({MimeType::from_text(utf8(apic->mimeType())), bytes_of(apic->picture())});
    }
  }
  return tag;
}

Tag from_id3v1(const TagLib::ID3v1::Tag& id3) {
  Tag tag{TagKind::id3v1, {}, {}};
  // Unset ID3v1 fields are blank padding, not values.
  if (!id3.title().isEmpty()) tag.items.push_back({ItemKey::track_title, utf8(id3.title())});
  if (!id3.artist().isEmpty()) tag.items.push_back({ItemKey::track_artist, utf8(id3.artist())});
  if (!id3.album().isEmpty()) tag.items.push_back({ItemKey::album_title, utf8(id3.album())});
  return tag;
}

Tag from_info(const TagLib::RIFF::Info::Tag& info) {
  Tag tag{TagKind::riff_info, {}, {}};
  const auto add = [&](const char* id, ItemKey key) {
    const TagLib::String value = info.fieldText(id);
    if (!value.isEmpty()) tag.items.push_back({key, utf8(value)});
  };
  add("INAM", ItemKey::track_title);
  add("IART", ItemKey::track_artist);
  add("IPRD", ItemKey::album_title);
  return tag;
}

Tag from_mp4(const TagLib::MP4::Tag& mp4, bool with_pictures) {
  Tag tag{TagKind::mp4_ilst, {}, {}};
  const auto add = [&](const char* atom, ItemKey key) {
    const TagLib::String name(atom, TagLib::String::Latin1);
    if (!mp4.contains(name)) return;
    const TagLib::StringList texts = mp4.item(name).toStringList();
    if (texts.isEmpty()) tag.items.push_back({key, std::nullopt});
    else tag.items.push_back({key, utf8(texts.front())});
  };
  add("\251nam", ItemKey::track_title);
  add("\251ART", ItemKey::track_artist);
  add("\251alb", ItemKey::album_title);
  add("\251lyr", ItemKey::lyrics);
  if (with_pictures && mp4.contains("covr")) {
    for (const auto& art : mp4.item("covr").toCoverArtList()) {
      MimeType mime;
      switch (art.format()) {
        case TagLib::MP4::CoverArt::PNG: mime.kind = MimeType::Kind::png; break;
        case TagLib::MP4::CoverArt::JPEG: mime.kind = MimeType::Kind::jpeg; break;
        case TagLib::MP4::CoverArt::BMP: mime.kind = MimeType::Kind::bmp; break;
        case TagLib::MP4::CoverArt::GIF: mime.kind = MimeType::Kind::gif; break;
        default: break;
      }
      tag.pictures.push_back({mime, bytes_of(art.data())});
    }
  }
  return tag;
}

void add_flac_pictures(Tag& tag, const TagLib::List<TagLib::FLAC::Picture*>& pictures, bool with_pictures) {
  if (!with_pictures) return;
  for (const TagLib::FLAC::Picture* p : pictures)
    tag.pictures.push_back({MimeType::from_text(utf8(p->mimeType())), bytes_of(p->data())});
}

void add_duration(TaggedFile& out, const TagLib::AudioProperties* props) {
  if (!props) return;
  const int ms = std::max(props->lengthInMilliseconds(), 0);
  out.duration_secs = static_cast<uint64_t>(ms / 1000);
  out.duration_nanos = static_cast<uint32_t>(ms % 1000) * 1'000'000u;
}

// The comment packet of an Ogg stream without its codec's packet prefix.
std::string ogg_comment_block(TagLib::Ogg::File& file, AudioFormat format) {
  std::string packet = bytes_of(file.packet(1));
  size_t prefix = 0;
  if (format == AudioFormat::ogg_vorbis) prefix = 7;       // "\x03vorbis"
  else if (format == AudioFormat::ogg_opus) prefix = 8;    // "OpusTags"
  else if (format == AudioFormat::ogg_flac) prefix = 4;    // metadata block header
  return packet.size() >= prefix ? packet.substr(prefix) : std::string();
}

template <class OggFile>
std::expected<TaggedFile, std::string> read_ogg(TagLib::IOStream* stream, AudioFormat format, bool with_pictures) {
  // TagLib finds the first page from the start and, for the duration, the last from the end.
  if (!marker_after(*stream, "OggS", 0)) return std::unexpected(std::string(kMalformed));
  OggFile file(stream, marker_before(*stream, "OggS", stream->length()));
  if (!file.isValid()) return std::unexpected(std::string(kMalformed));
  TaggedFile out{{}, preferred_tag_kind(format)};
  if (TagLib::Ogg::XiphComment* xiph = file.tag()) {
    Tag tag{TagKind::vorbis_comments, {}, vorbis_comment_items(ogg_comment_block(file, format))};
    add_flac_pictures(tag, xiph->pictureList(), with_pictures);
    out.tags.push_back(std::move(tag));
  }
  add_duration(out, file.audioProperties());
  return out;
}

template <class ApeFamilyFile>
std::expected<TaggedFile, std::string> read_ape_family(TagLib::IOStream* stream, AudioFormat format, bool with_pictures,
                                                       bool read_properties = true) {
  ApeFamilyFile file(stream, read_properties);
  if (!file.isValid()) return std::unexpected(std::string(kMalformed));
  TaggedFile out{{}, preferred_tag_kind(format)};
  FileSource src(file);
  if (file.hasAPETag())
    if (auto ape = read_ape_tag(src, with_pictures)) out.tags.push_back(std::move(*ape));
  if (file.hasID3v1Tag()) out.tags.push_back(from_id3v1(*file.ID3v1Tag()));
  add_duration(out, file.audioProperties());
  return out;
}

// TagLib's WavPack reader walks the blocks from the start by each header's size plus 8, summed in
// 32 bits: a block without samples whose size is 2^32 - 8 steps by nothing, and the walk reads that
// header forever. Walked here first the same way; such a chain is no WavPack stream.
bool wavpack_walk_ends(TagLib::IOStream& stream) {
  constexpr unsigned kFinalBlock = 0x1000;
  long offset = 0;
  for (;;) {
    stream.seek(offset);
    const TagLib::ByteVector header = stream.readBlock(32);
    if (header.size() < 32 || !header.startsWith("wvpk")) break;
    const unsigned size = header.toUInt(4, false), samples = header.toUInt(20, false);
    if (samples != 0 && (size < 24 || size > 1048576 || (header.toUInt(24, false) & kFinalBlock) != 0)) break;
    const unsigned step = size + 8;
    if (step == 0) return false;
    offset += step;
  }
  stream.seek(0);
  return true;
}

// The first ten bytes of a stream, where an ID3v2 tag's header would be.
std::string head_of(TagLib::IOStream& stream) {
  stream.seek(0);
  std::string head = bytes_of(stream.readBlock(10));
  stream.seek(0);
  return head;
}

std::expected<TaggedFile, std::string> read_tagged(TagLib::IOStream* stream, AudioFormat format, bool with_pictures) {
  const auto factory = TagLib::ID3v2::FrameFactory::instance();
  switch (format) {
    case AudioFormat::mpeg: {
      // TagLib accepts a file without a single MPEG frame; that is not an audio stream.
      if (!mpeg_first_frame_near_start(*stream, static_cast<long>(id3v2_size(head_of(*stream)))))
        return std::unexpected(std::string(kMalformed));
      TagLib::MPEG::File file(stream, factory, false);
      if (!file.isValid() || file.firstFrameOffset() < 0) return std::unexpected(std::string(kMalformed));
      TaggedFile out{{}, preferred_tag_kind(format)};
      FileSource src(file);
      if (file.hasID3v2Tag()) out.tags.push_back(from_id3v2(*file.ID3v2Tag(), with_pictures));
      if (file.hasAPETag())
        if (auto ape = read_ape_tag(src, with_pictures)) out.tags.push_back(std::move(*ape));
      if (file.hasID3v1Tag()) out.tags.push_back(from_id3v1(*file.ID3v1Tag()));
      // The duration of a stream without a frame header that states it comes from its last frame,
      // which TagLib searches for back from the tags at the end.
      long end = file.length() - (file.hasID3v1Tag() ? 128 : 0);
      if (file.hasAPETag()) end -= static_cast<long>(file.APETag()->footer()->completeTagSize());
      if (mpeg_last_frame_near_end(*stream, end)) {
        const TagLib::MPEG::Properties properties(&file);
        add_duration(out, &properties);
      }
      return out;
    }
    case AudioFormat::aac: {
      RawFile file(stream);
      FileSource src(file);
      TaggedFile out{{}, preferred_tag_kind(format)};
      const uint64_t skip = id3v2_size(src.read(0, 10));
      const auto duration = adts_duration(src, skip);
      if (!duration) return std::unexpected(std::string(kMalformed));
      if (skip > 0) out.tags.push_back(from_id3v2(TagLib::ID3v2::Tag(&file, 0, factory), with_pictures));
      if (auto ape = read_ape_tag(src, with_pictures)) out.tags.push_back(std::move(*ape));
      const uint64_t size = src.size();
      if (size >= 128 + skip && src.read(size - 128, 3) == "TAG")
        out.tags.push_back(from_id3v1(TagLib::ID3v1::Tag(&file, static_cast<long>(size - 128))));
      out.duration_secs = duration->secs;
      out.duration_nanos = duration->nanos;
      return out;
    }
    case AudioFormat::flac: {
      // TagLib looks for the stream's marker anywhere after a leading ID3v2 tag.
      if (!marker_after(*stream, "fLaC", static_cast<long>(id3v2_size(head_of(*stream)))))
        return std::unexpected(std::string(kMalformed));
      TagLib::FLAC::File file(stream, factory, true);
      if (!file.isValid()) return std::unexpected(std::string(kMalformed));
      TaggedFile out{{}, preferred_tag_kind(format)};
      FileSource src(file);
      if (file.hasID3v2Tag()) out.tags.push_back(from_id3v2(*file.ID3v2Tag(), with_pictures));
      const uint64_t start = id3v2_size(src.read(0, 10));
      auto block = flac_vorbis_comment_block(src, start);
      Tag vorbis{TagKind::vorbis_comments, {}, block ? vorbis_comment_items(*block) : std::vector<TagItem>{}};
      add_flac_pictures(vorbis, file.pictureList(), with_pictures);
      // Whether the tag is there does not depend on whether its pictures were copied.
      if (block || !file.pictureList().isEmpty()) out.tags.push_back(std::move(vorbis));
      if (file.hasID3v1Tag()) out.tags.push_back(from_id3v1(*file.ID3v1Tag()));
      add_duration(out, file.audioProperties());
      return out;
    }
    case AudioFormat::ogg_vorbis: return read_ogg<TagLib::Ogg::Vorbis::File>(stream, format, with_pictures);
    case AudioFormat::ogg_opus: return read_ogg<TagLib::Ogg::Opus::File>(stream, format, with_pictures);
    case AudioFormat::ogg_speex: return read_ogg<TagLib::Ogg::Speex::File>(stream, format, with_pictures);
    case AudioFormat::ogg_flac: return read_ogg<TagLib::Ogg::FLAC::File>(stream, format, with_pictures);
    case AudioFormat::mp4: {
      TagLib::MP4::File file(stream, true);
      if (!file.isValid()) return std::unexpected(std::string(kMalformed));
      TaggedFile out{{}, preferred_tag_kind(format)};
      if (file.hasMP4Tag()) out.tags.push_back(from_mp4(*file.tag(), with_pictures));
      add_duration(out, file.audioProperties());
      return out;
    }
    case AudioFormat::wav: {
      TagLib::RIFF::WAV::File file(stream, true);
      if (!file.isValid()) return std::unexpected(std::string(kMalformed));
      TaggedFile out{{}, preferred_tag_kind(format)};
      if (file.hasID3v2Tag()) out.tags.push_back(from_id3v2(*file.ID3v2Tag(), with_pictures));
      if (file.hasInfoTag()) out.tags.push_back(from_info(*file.InfoTag()));
      add_duration(out, file.audioProperties());
      return out;
    }
    case AudioFormat::aiff: {
      TagLib::RIFF::AIFF::File file(stream, true);
      if (!file.isValid()) return std::unexpected(std::string(kMalformed));
      TaggedFile out{{}, preferred_tag_kind(format)};
      FileSource src(file);
      if (file.hasID3v2Tag()) out.tags.push_back(from_id3v2(*file.tag(), with_pictures));
      if (auto text = read_aiff_text_chunks(src)) out.tags.push_back(std::move(*text));
      add_duration(out, file.audioProperties());
      return out;
    }
    case AudioFormat::ape:
      // The stream's descriptor is looked for after a leading ID3v2 tag, for the duration.
      return read_ape_family<TagLib::APE::File>(
          stream, format, with_pictures, marker_after(*stream, "MAC ", static_cast<long>(id3v2_size(head_of(*stream)))));
    case AudioFormat::mpc: return read_ape_family<TagLib::MPC::File>(stream, format, with_pictures);
    case AudioFormat::wavpack:
      if (!wavpack_walk_ends(*stream)) return std::unexpected(std::string(kMalformed));
      return read_ape_family<TagLib::WavPack::File>(stream, format, with_pictures);
  }
  return std::unexpected(std::string(kUnknownContent));
}

// The start of a stream, past a leading ID3v2 tag, for content sniffing.
std::string sniff_head(TagLib::IOStream& stream) {
  stream.seek(0);
  std::string head = bytes_of(stream.readBlock(10));
  const size_t skip = id3v2_size(head);
  stream.seek(static_cast<long>(skip));
  head = bytes_of(stream.readBlock(kSniffWindow));
  stream.seek(0);
  return head;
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
    stream.seek(0);
    const std::string first_page = bytes_of(stream.readBlock(512));
    stream.seek(0);
    if (auto codec = sniff_ogg(first_page)) format = *codec;
  }
  auto tagged = read_tagged(&stream, *format, with_artwork);
  if (!tagged) return std::unexpected(std::move(tagged.error()));
  return build_track_metadata(*tagged, with_artwork);
}

std::expected<TrackMetadata, std::string> read_track_metadata_bytes(std::string_view bytes, bool with_artwork) {
  SpanStream stream(bytes);
  const auto format = sniff_format(sniff_head(stream));
  if (!format) return std::unexpected(std::string(kUnknownContent));
  auto tagged = read_tagged(&stream, *format, with_artwork);
  if (!tagged) return std::unexpected(std::move(tagged.error()));
  return build_track_metadata(*tagged, with_artwork);
}

}  // namespace vz::metadata

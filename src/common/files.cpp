#include "common/files.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <tuple>
#include <utility>
#include <vector>

#include "common/false_alarm.hpp"
#include "common/hex.hpp"
#include "common/memory.hpp"

namespace vz::files {

std::string os_error_text(int err) {
  char buf[256];
  const char* msg = strerror_r(err, buf, sizeof buf);
  return std::string(msg) + " (os error " + std::to_string(err) + ")";
}

std::string larger_than_text(size_t max_bytes) {
  return "file is larger than " + std::to_string(max_bytes) + " bytes";
}

std::expected<size_t, std::string> read_up_to(int fd, void* data, size_t n) {
  auto* at = static_cast<char*>(data);
  size_t got = 0;
  while (got < n) {
    const ssize_t r = ::read(fd, at + got, n - got);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return std::unexpected(os_error_text(errno));
    if (r == 0) break;
    got += static_cast<size_t>(r);
  }
  return got;
}

namespace {

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() { if (fd_ >= 0) ::close(fd_); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }
 private:
  int fd_;
};

std::expected<void, std::string> write_all(int fd, std::string_view bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(os_error_text(errno));
    }
    done += static_cast<size_t>(n);
  }
  return {};
}

// What is left of an open file, refused as soon as it passes `max_bytes` (the stated size first,
// since a file may grow while it is read). The stated size is read straight into the result,
// never zeroed or copied first; anything beyond it comes through a small buffer.
std::expected<std::string, std::string> read_to_end(int fd, size_t max_bytes) {
  const auto too_large = [&] { return std::unexpected(larger_than_text(max_bytes)); };
  std::string out;
  size_t stated = 0;
  struct stat st{};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
    if (static_cast<uint64_t>(st.st_size) > max_bytes) return too_large();
    stated = static_cast<size_t>(st.st_size);
  }
  if (stated > 0) {
    out.reserve(stated);
    memory::advise_huge_pages(out.data(), stated);
  }
  std::string failed;
  out.resize_and_overwrite(stated, [&](char* p, size_t n) {
    auto got = read_up_to(fd, p, n);
    if (!got) failed = std::move(got).error();
    return got.value_or(0);
  });
  if (!failed.empty()) return std::unexpected(std::move(failed));
  char buf[65536];
  for (;;) {
    auto n = read_up_to(fd, buf, sizeof buf);
    if (!n) return std::unexpected(std::move(n).error());
    if (*n == 0) break;
    if (*n > max_bytes - out.size()) return too_large();
    out.append(buf, *n);
  }
  return out;
}

constexpr std::string_view kTemporarySuffix = ".vztmp";
// Writers of one target at once each take a slot of their own; more than this many is refused.
constexpr int kTemporarySlots = 64;
// Links followed to reach the file an output names, as the kernel follows them.
constexpr int kMaxLinks = 40;

// "." and the target name's 32-bit FNV-1a hash in hex, then ".".
std::string temporary_prefix(std::string_view name) {
  uint32_t hash = 2166136261u;
  for (const unsigned char c : name) hash = (hash ^ c) * 16777619u;
  const uint8_t bytes[4] = {static_cast<uint8_t>(hash >> 24), static_cast<uint8_t>(hash >> 16),
                            static_cast<uint8_t>(hash >> 8), static_cast<uint8_t>(hash)};
  // GCC 12's optimiser reads a literal put in front of a temporary string as a copy that may
  // overlap itself: a false alarm.
  VZ_FALSE_ALARM_BEGIN("-Wrestrict")
  // GCC 12's optimiser reads a literal put in front of a temporary string as a copy that may
  // overlap itself: a false alarm.
  VZ_FALSE_ALARM_BEGIN("-Wrestrict")
  return "." + hex::encode(bytes) + ".";
  VZ_FALSE_ALARM_END
  VZ_FALSE_ALARM_END
}

// Removes the temporary file at `name` when no live writer holds it: a writer holds its file
// locked from just after it creates it until after the file has its target's name. True when the
// name is free again. Anything that is not a regular file there was not made by a writer and stays.
bool reclaim_stale(int dir_fd, const std::string& name) {
  const int fd = ::openat(dir_fd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT;
  Fd held(fd);
  struct stat st{};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || ::flock(fd, LOCK_EX | LOCK_NB) != 0) return false;
  // The name may have moved on since it was opened (renamed into place, or taken by a new writer).
  struct stat now{};
  if (::fstatat(dir_fd, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT;
  if (now.st_dev != st.st_dev || now.st_ino != st.st_ino) return false;
  return ::unlinkat(dir_fd, name.c_str(), 0) == 0 || errno == ENOENT;
}

// A new temporary file for the target `name`, created exclusively and locked: the first free slot
// of the target's, taking over one that a dead writer left.
std::expected<std::pair<std::string, int>, std::string> create_temporary(int dir_fd, std::string_view name,
                                                                         mode_t mode) {
  const std::string prefix = temporary_prefix(name);
  int retries = 0;
  // Each failed try moves on or retries a bounded number of times, so the loop always ends.
  for (int slot = 0, tries = 0; slot < kTemporarySlots && tries < 16 * kTemporarySlots; ++tries) {
    std::string tmp = prefix + std::to_string(slot) + std::string(kTemporarySuffix);
    const int fd = ::openat(dir_fd, tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0) {
      if (errno != EEXIST) return std::unexpected(os_error_text(errno));
      // A slot freed again is tried again, a few times: past that, or when held, the next one.
      if (!(reclaim_stale(dir_fd, tmp) && ++retries < 8)) {
        ++slot;
        retries = 0;
      }
      continue;
    }
    // A reclaimer that opened the file before this lock may still take it: then it is gone.
    ::flock(fd, LOCK_EX);
    struct stat st{};
    if (::fstat(fd, &st) == 0 && st.st_nlink > 0) return std::pair{std::move(tmp), fd};
    ::close(fd);
  }
  return std::unexpected(os_error_text(EEXIST));
}

// Set by tests to take the named path on a file system that has unnamed files.
std::atomic<bool> named_temporaries_only{false};

// An unnamed file in the folder, opened for writing and locked, or -1 with errno set. A file
// system (or kernel) without unnamed files answers EOPNOTSUPP, EISDIR or EINVAL. The file gets a
// name through /proc/self/fd, so without /proc it is not made.
int create_unnamed(int dir_fd, mode_t mode) {
  if (named_temporaries_only.load(std::memory_order_relaxed) || ::access("/proc/self/fd", X_OK) != 0) {
    errno = EOPNOTSUPP;
    return -1;
  }
  const int fd = ::openat(dir_fd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
  // Locked from the start, so the name it is given before its rename is never taken for a dead
  // writer's.
  if (fd >= 0) ::flock(fd, LOCK_EX);
  return fd;
}

bool lacks_unnamed_files(int err) { return err == EOPNOTSUPP || err == EISDIR || err == EINVAL; }

// Gives the unnamed file `fd` the name `name` in the folder; fails with EEXIST where one is.
int link_unnamed(int fd, int dir_fd, const std::string& name) {
  char proc[32];
  std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", fd);
  return ::linkat(AT_FDCWD, proc, dir_fd, name.c_str(), AT_SYMLINK_FOLLOW) == 0 ? 0 : errno;
}

// Names the complete unnamed file in the first free slot of the target's (taking over one that a
// dead writer left), as create_temporary does for a named one; the name, or the error.
std::expected<std::string, int> link_into_slot(int fd, int dir_fd, std::string_view target_name) {
  const std::string prefix = temporary_prefix(target_name);
  int retries = 0;
  for (int slot = 0, tries = 0; slot < kTemporarySlots && tries < 16 * kTemporarySlots; ++tries) {
    std::string tmp = prefix + std::to_string(slot) + std::string(kTemporarySuffix);
    const int err = link_unnamed(fd, dir_fd, tmp);
    if (err == 0) return tmp;
    if (err != EEXIST) return std::unexpected(err);
    if (!(reclaim_stale(dir_fd, tmp) && ++retries < 8)) {
      ++slot;
      retries = 0;
    }
  }
  return std::unexpected(EEXIST);
}

// The file an output names: its links followed to the end, each relative one from its own folder.
std::expected<std::filesystem::path, std::string> through_links(std::filesystem::path path) {
  for (int hop = 0; hop < kMaxLinks; ++hop) {
    struct stat st{};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    std::error_code ec;
    std::filesystem::path to = std::filesystem::read_symlink(path, ec);
    if (ec) return std::unexpected(os_error_text(ec.value()));
    path = to.is_absolute() ? to : path.parent_path() / to;
  }
  return std::unexpected(os_error_text(ELOOP));
}

}  // namespace

namespace {

// The descriptor of a file opened with O_NONBLOCK when it is a regular file, else closed.
std::expected<int, std::string> keep_if_regular(int fd) {
  if (fd < 0) return std::unexpected(os_error_text(errno));
  struct stat st{};
  if (::fstat(fd, &st) != 0) {
    const int err = errno;
    ::close(fd);
    return std::unexpected(os_error_text(err));
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    return std::unexpected(std::string(kNotRegularFile));
  }
  // Regular files never block; the flag only mattered for the open itself.
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

}  // namespace

std::expected<int, std::string> open_regular_file(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0 && errno == ENOENT && path.native().find("\xEF\xBF\xBD") != std::string::npos)
    return std::unexpected(std::string(kNameNotCarried));
  return keep_if_regular(fd);
}

std::expected<std::string, std::string> read_regular_file(const std::filesystem::path& path, size_t max_bytes) {
  auto opened = open_regular_file(path);
  if (!opened) return std::unexpected(opened.error());
  Fd fd(*opened);
  return read_to_end(fd.get(), max_bytes);
}

std::expected<void, std::string> atomic_write(const std::filesystem::path& path, std::string_view bytes,
                                              AtomicOptions options) {
  auto writer = AtomicWriter::create(path, options);
  if (!writer) return std::unexpected(writer.error());
  if (auto written = writer->write(bytes); !written) return written;
  return writer->commit();
}

void prefer_named_temporaries(bool on) { named_temporaries_only.store(on); }

std::expected<void, std::string> ensure_dir(const std::filesystem::path& dir, bool private_mode,
                                           std::string* mode_kept) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) return std::unexpected(os_error_text(ec.value()));
  if (!private_mode) return {};
  struct stat st{};
  if (::stat(dir.c_str(), &st) != 0) return std::unexpected(os_error_text(errno));
  // Only ever tightened: group and other lose their bits, and the owner's bits stay as the user set
  // them, so a folder made read-only stays read-only.
  const mode_t mode = st.st_mode & 07777;
  if ((mode & 077) == 0) return {};
  if (::chmod(dir.c_str(), mode & ~mode_t{077}) != 0) {
    // The folder is there and usable as it is (a read-only mount, another owner's folder): what
    // cannot be written in it fails when it is written.
    if (mode_kept) *mode_kept = dir.string() + ": " + os_error_text(errno);
  }
  return {};
}

std::filesystem::path home_dir() {
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buf(size > 0 ? static_cast<size_t>(size) : 16384);
  struct passwd pw{};
  struct passwd* result = nullptr;
  if (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &result) == 0 && result && result->pw_dir &&
      *result->pw_dir)
    return result->pw_dir;
  return {};
}

AtomicWriter::AtomicWriter(std::filesystem::path target, std::string temporary, int dir_fd, int fd, bool unnamed,
                           const AtomicOptions& options)
    : target_(std::move(target)),
      temporary_(std::move(temporary)),
      dir_fd_(dir_fd),
      fd_(fd),
      unnamed_(unnamed),
      keep_existing_(options.keep_existing),
      fixed_temporary_(!options.temporary_name.empty()),
      report_folder_flush_(options.report_folder_flush) {}

AtomicWriter::AtomicWriter(AtomicWriter&& other) noexcept
    : target_(std::move(other.target_)),
      temporary_(std::move(other.temporary_)),
      dir_fd_(std::exchange(other.dir_fd_, -1)),
      fd_(std::exchange(other.fd_, -1)),
      unnamed_(other.unnamed_),
      keep_existing_(other.keep_existing_),
      fixed_temporary_(other.fixed_temporary_),
      report_folder_flush_(other.report_folder_flush_) {}

AtomicWriter::~AtomicWriter() {
  if (fd_ >= 0) {
    drop_temporary();
    ::close(fd_);
  }
  if (dir_fd_ >= 0) ::close(dir_fd_);
}

void AtomicWriter::drop_temporary() const {
  // Still locked by this writer, so the name is still this writer's file. An unnamed file has none
  // until its commit, which removes the one it gives when the rename fails.
  if (!fixed_temporary_ && !unnamed_) ::unlinkat(dir_fd_, temporary_.c_str(), 0);
}

std::expected<AtomicWriter, std::string> AtomicWriter::create(const std::filesystem::path& path,
                                                              AtomicOptions options) {
  std::filesystem::path target = path;
  if (options.follow_link) {
    auto resolved = through_links(path);
    if (!resolved) return std::unexpected(std::move(resolved).error());
    target = std::move(*resolved);
  }
  const std::filesystem::path dir = target.has_parent_path() ? target.parent_path() : ".";
  const int dir_fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir_fd < 0) return std::unexpected(os_error_text(errno));
  Fd dir_guard(dir_fd);
  const mode_t mode = options.private_mode ? 0600 : 0666;
  std::string tmp;
  if (!options.temporary_name.empty()) {
    // Whatever holds the name (a file left by a failed write, a link, a FIFO) goes as a name
    // only, so that nothing it leads to is opened or emptied; a folder there stays and fails.
    tmp = std::string(options.temporary_name);
    if (::unlinkat(dir_fd, tmp.c_str(), 0) != 0 && errno != ENOENT) return std::unexpected(os_error_text(errno));
  }
  // The data lives in an unnamed file until the commit: a writer killed before it leaves nothing.
  int fd = create_unnamed(dir_fd, mode);
  const bool unnamed = fd >= 0;
  if (!unnamed) {
    // Where the file system has no unnamed files, a named temporary file holds the data.
    if (!lacks_unnamed_files(errno)) return std::unexpected(os_error_text(errno));
    if (!options.temporary_name.empty()) {
      fd = ::openat(dir_fd, tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
      if (fd < 0) return std::unexpected(os_error_text(errno));
    } else {
      auto made = create_temporary(dir_fd, target.filename().string(), mode);
      if (!made) return std::unexpected(std::move(made).error());
      std::tie(tmp, fd) = std::move(*made);
    }
  }
  AtomicWriter writer(std::move(target), std::move(tmp), dir_fd, fd, unnamed, options);
  (void)dir_guard.release();
  return writer;
}

std::expected<void, std::string> AtomicWriter::write(std::string_view bytes) {
  if (fd_ < 0) return std::unexpected(os_error_text(EBADF));
  return write_all(fd_, bytes);
}

std::expected<void, std::string> AtomicWriter::write_at(uint64_t offset, std::string_view bytes) {
  if (fd_ < 0) return std::unexpected(os_error_text(EBADF));
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::pwrite(fd_, bytes.data() + done, bytes.size() - done, static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(os_error_text(errno));
    }
    done += static_cast<size_t>(n);
  }
  return {};
}

std::expected<void, std::string> AtomicWriter::commit() {
  if (fd_ < 0) return std::unexpected(os_error_text(EBADF));
  // The descriptor, and with it the lock that keeps reclaimers away, is held until the file has
  // its target's name.
  Fd file(std::exchange(fd_, -1));
  const auto fail = [&](int err) -> std::expected<void, std::string> {
    drop_temporary();
    return std::unexpected(os_error_text(err));
  };
  if (::fsync(file.get()) != 0) return fail(errno);
  const std::string name = target_.filename().string();
  if (unnamed_) {
    if (auto placed = place_unnamed(file.get(), name); !placed) return placed;
  } else if (keep_existing_) {
    // A second name for the file, made only where none is: the temporary one then goes.
    if (::linkat(dir_fd_, temporary_.c_str(), dir_fd_, name.c_str(), 0) != 0) return fail(errno);
    ::unlinkat(dir_fd_, temporary_.c_str(), 0);
  } else if (::renameat(dir_fd_, temporary_.c_str(), dir_fd_, name.c_str()) != 0) {
    return fail(errno);
  }
  if (::fsync(dir_fd_) != 0 && report_folder_flush_) return std::unexpected(os_error_text(errno));
  return {};
}

// A new name is linked to the complete file at once. A link cannot replace a name, so where the
// target is there the file is linked under a temporary name and renamed over it: only a writer
// killed between those two calls leaves that name behind, for the next writer of the target to
// take over.
std::expected<void, std::string> AtomicWriter::place_unnamed(int fd, const std::string& name) {
  const int direct = link_unnamed(fd, dir_fd_, name);
  if (direct == 0) return {};
  if (direct != EEXIST || keep_existing_) return std::unexpected(os_error_text(direct));
  std::string staged = temporary_;
  if (fixed_temporary_) {
    // Its one writer cleared the name when it began; whatever took it since goes as a name only.
    int err = link_unnamed(fd, dir_fd_, staged);
    if (err == EEXIST && ::unlinkat(dir_fd_, staged.c_str(), 0) == 0) err = link_unnamed(fd, dir_fd_, staged);
    else if (err == EEXIST) err = errno;
    if (err != 0) return std::unexpected(os_error_text(err));
  } else {
    auto linked = link_into_slot(fd, dir_fd_, name);
    if (!linked) return std::unexpected(os_error_text(linked.error()));
    staged = std::move(*linked);
  }
  if (::renameat(dir_fd_, staged.c_str(), dir_fd_, name.c_str()) != 0) {
    const int err = errno;
    // A fixed name keeps what failed to take the target's place; a slot of its own is freed.
    if (!fixed_temporary_) ::unlinkat(dir_fd_, staged.c_str(), 0);
    return std::unexpected(os_error_text(err));
  }
  return {};
}

}  // namespace vz::files

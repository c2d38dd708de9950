#include "common/files.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

#include "common/hex.hpp"
#include "common/memory.hpp"
#include "common/random.hpp"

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

// "." and the target name's 32-bit FNV-1a hash in hex, then ".".
std::string temporary_prefix(std::string_view name) {
  uint32_t hash = 2166136261u;
  for (const unsigned char c : name) hash = (hash ^ c) * 16777619u;
  const uint8_t bytes[4] = {static_cast<uint8_t>(hash >> 24), static_cast<uint8_t>(hash >> 16),
                            static_cast<uint8_t>(hash >> 8), static_cast<uint8_t>(hash)};
  return "." + hex::encode(bytes) + ".";
}

// ".<8 hex>.<12 hex>.vztmp": the name of a temporary file made by atomic_write.
bool is_temporary_name(std::string_view name) {
  const auto hex_run = [&](size_t from, size_t count) {
    for (size_t i = from; i < from + count; ++i)
      if (!std::isxdigit(static_cast<unsigned char>(name[i]))) return false;
    return true;
  };
  return name.size() == 1 + 8 + 1 + 12 + kTemporarySuffix.size() && name[0] == '.' && name[9] == '.' &&
         hex_run(1, 8) && hex_run(10, 12) && name.ends_with(kTemporarySuffix);
}

// Removes the temporary files in the folder that no live writer holds, whatever their target: a
// writer holds its file locked from just after it creates it until it closes it.
void remove_stale_temporaries(const std::filesystem::path& dir) {
  DIR* folder = ::opendir(dir.c_str());
  if (folder == nullptr) return;
  const int dir_fd = ::dirfd(folder);
  while (const dirent* entry = ::readdir(folder)) {
    if (!is_temporary_name(entry->d_name)) continue;
    const int fd = ::openat(dir_fd, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat st{};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0)
      ::unlinkat(dir_fd, entry->d_name, 0);
    ::close(fd);
  }
  ::closedir(folder);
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
  return keep_if_regular(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
}

std::expected<int, std::string> create_regular_file(const std::filesystem::path& path, mode_t mode) {
  // O_TRUNC leaves FIFOs and devices alone; only a regular file is emptied.
  return keep_if_regular(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, mode));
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

std::expected<void, std::string> ensure_dir(const std::filesystem::path& dir, bool private_mode) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) return std::unexpected(os_error_text(ec.value()));
  if (private_mode && ::chmod(dir.c_str(), 0700) != 0) return std::unexpected(os_error_text(errno));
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

AtomicWriter::AtomicWriter(std::filesystem::path target, std::filesystem::path temporary, int fd,
                           const AtomicOptions& options)
    : target_(std::move(target)),
      temporary_(std::move(temporary)),
      fd_(fd),
      keep_existing_(options.keep_existing),
      fixed_temporary_(!options.temporary_name.empty()),
      report_folder_flush_(options.report_folder_flush) {}

AtomicWriter::AtomicWriter(AtomicWriter&& other) noexcept
    : target_(std::move(other.target_)),
      temporary_(std::move(other.temporary_)),
      fd_(std::exchange(other.fd_, -1)),
      keep_existing_(other.keep_existing_),
      fixed_temporary_(other.fixed_temporary_),
      report_folder_flush_(other.report_folder_flush_) {}

AtomicWriter::~AtomicWriter() {
  if (fd_ < 0) return;
  drop_temporary();
  ::close(fd_);
}

void AtomicWriter::drop_temporary() const {
  if (!fixed_temporary_) ::unlink(temporary_.c_str());
}

std::expected<AtomicWriter, std::string> AtomicWriter::create(const std::filesystem::path& path,
                                                              AtomicOptions options) {
  const std::filesystem::path dir = path.has_parent_path() ? path.parent_path() : ".";
  const mode_t mode = options.private_mode ? 0600 : 0666;
  if (!options.temporary_name.empty()) {
    std::filesystem::path tmp = dir / options.temporary_name;
    auto opened = create_regular_file(tmp, mode);
    if (!opened) return std::unexpected(opened.error());
    // A file left from an earlier write keeps its mode when it is emptied.
    if (options.private_mode && ::fchmod(*opened, 0600) != 0) {
      const int err = errno;
      ::close(*opened);
      return std::unexpected(os_error_text(err));
    }
    return AtomicWriter(path, std::move(tmp), *opened, options);
  }
  const std::string prefix = temporary_prefix(path.filename().string());
  remove_stale_temporaries(dir);
  for (int attempt = 0;; ++attempt) {
    std::filesystem::path tmp = dir / (prefix + random_hex(6) + std::string(kTemporarySuffix));
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0) return std::unexpected(os_error_text(errno));
    // Held until the descriptor closes: a temporary file nobody holds belongs to a writer that
    // died. Another writer's clean-up may have taken the file between its creation and the lock:
    // then it is gone, and a new one is made.
    ::flock(fd, LOCK_EX);
    struct stat st{};
    if (::fstat(fd, &st) == 0 && st.st_nlink > 0) return AtomicWriter(path, std::move(tmp), fd, options);
    ::close(fd);
    if (attempt >= 8) return std::unexpected(os_error_text(ENOENT));
  }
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
  const int fd = std::exchange(fd_, -1);
  auto fail = [&](int err) -> std::expected<void, std::string> {
    drop_temporary();
    return std::unexpected(os_error_text(err));
  };
  if (::fsync(fd) != 0) {
    const int err = errno;
    ::close(fd);
    return fail(err);
  }
  if (::close(fd) != 0) return fail(errno);
  if (keep_existing_) {
    // A second name for the file, made only where none is: the temporary one then goes.
    if (::link(temporary_.c_str(), target_.c_str()) != 0) return fail(errno);
    ::unlink(temporary_.c_str());
  } else if (::rename(temporary_.c_str(), target_.c_str()) != 0) {
    return fail(errno);
  }
  const std::filesystem::path dir = temporary_.parent_path();
  Fd dfd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  const int flushed = dfd.get() >= 0 ? ::fsync(dfd.get()) : -1;
  if (flushed != 0 && report_folder_flush_) return std::unexpected(os_error_text(errno));
  return {};
}

}  // namespace vz::files

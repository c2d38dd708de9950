#pragma once
// Whole-file reads and writes that report failures as text, and an atomic replace.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include <sys/types.h>

namespace vz::files {

// The system's message for an errno value, followed by " (os error N)".
std::string os_error_text(int err);

// Reads into `data` until `n` bytes have come or the file ends; the count read.
std::expected<size_t, std::string> read_up_to(int fd, void* data, size_t n);

inline constexpr std::string_view kNotRegularFile = "not a regular file";

// Opens a file the user named for reading, only when it is a regular file: opened without
// blocking (a FIFO or a device answers at once) and checked on the open descriptor, so a link to
// /dev/zero or a directory is refused too. The descriptor is the caller's to close.
std::expected<int, std::string> open_regular_file(const std::filesystem::path& path);
// Opens a file to write it from the start: creates it with `mode`, or empties the regular file that
// is there. A link is never followed and a FIFO or a device never waited on: each fails at once,
// with the system's text (a FIFO that a reader holds open, and a device, with kNotRegularFile).
// The descriptor is the caller's to close.
std::expected<int, std::string> create_regular_file(const std::filesystem::path& path, mode_t mode);
// The whole of such a file; one larger than `max_bytes` is refused without reading it, with
// larger_than_text(max_bytes).
std::expected<std::string, std::string> read_regular_file(const std::filesystem::path& path, size_t max_bytes);
// "file is larger than {max_bytes} bytes"
std::string larger_than_text(size_t max_bytes);

struct AtomicOptions {
  bool private_mode = false;  // create the file 0600 (and make a fixed temporary file 0600 again)
  // Never replace a file at `path`: the new file takes the name only where nothing has it, else the
  // write fails with the system's text for EEXIST and the file there stays as it was.
  bool keep_existing = false;
  // A temporary file of this fixed name beside the target instead of a fresh one: opened as
  // create_regular_file opens a file (a link, a FIFO or a device there fails at once), and left
  // behind when the write or the rename fails.
  std::string_view temporary_name = {};
  // The flush of the folder, which puts the new name on disk, is part of the write: its failure is
  // the answer (for a file that another file names, as soon as that one is written).
  bool report_folder_flush = false;
};

// Writes to a temporary file in the same folder, flushes it to disk, renames it over `path` (or,
// with keep_existing, links it there) and flushes the folder. On any failure the old file is left
// as it was and the temporary file is removed (one of a fixed name stays). The temporary name is
// short whatever the target's length (".<8 hex>.<12 hex>.vztmp", the first part naming the
// target). A writer holds its temporary file locked while it writes, so the next write into the
// folder removes every temporary file that a killed writer left there, whatever its target.
std::expected<void, std::string> atomic_write(const std::filesystem::path& path, std::string_view bytes,
                                              AtomicOptions options = {});

// Creates the folder and its parents; with private_mode the last folder is made 0700.
std::expected<void, std::string> ensure_dir(const std::filesystem::path& dir, bool private_mode = false);

// The user's home folder: $HOME, else the password database; empty when neither knows.
std::filesystem::path home_dir();


// A file written in pieces to a temporary file beside `path` (named, cleaned up and put in place
// as for atomic_write) only by commit(): until then, and on any failure, `path` keeps what it had.
// Dropped uncommitted, the temporary file is removed (one of a fixed name stays).
class AtomicWriter {
 public:
  static std::expected<AtomicWriter, std::string> create(const std::filesystem::path& path, AtomicOptions options = {});
  AtomicWriter(AtomicWriter&& other) noexcept;
  AtomicWriter& operator=(AtomicWriter&&) = delete;
  ~AtomicWriter();

  // Appends at the end of what was written.
  std::expected<void, std::string> write(std::string_view bytes);
  // Replaces bytes already written, at `offset` from the start.
  std::expected<void, std::string> write_at(uint64_t offset, std::string_view bytes);
  // Flushes the file to disk and puts it in the target's place.
  std::expected<void, std::string> commit();

 private:
  AtomicWriter(std::filesystem::path target, std::filesystem::path temporary, int fd, const AtomicOptions& options);
  // The temporary file goes, unless it has a fixed name.
  void drop_temporary() const;
  std::filesystem::path target_;
  std::filesystem::path temporary_;
  int fd_ = -1;
  bool keep_existing_ = false;
  bool fixed_temporary_ = false;
  bool report_folder_flush_ = false;
};

}  // namespace vz::files

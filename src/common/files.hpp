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
// Paths reach the program as text: a name that is not valid UTF-8 arrives with U+FFFD in place of
// what could not be carried, and names no file.
inline constexpr std::string_view kNameNotCarried =
    "the file's name is not valid UTF-8 and could not be carried here";

// Opens a file the user named for reading, only when it is a regular file: opened without
// blocking (a FIFO or a device answers at once) and checked on the open descriptor, so a link to
// /dev/zero or a directory is refused too. A path that names nothing and holds U+FFFD fails with
// kNameNotCarried, not as a missing file. The descriptor is the caller's to close.
std::expected<int, std::string> open_regular_file(const std::filesystem::path& path);
// The whole of such a file; one larger than `max_bytes` is refused without reading it, with
// larger_than_text(max_bytes).
std::expected<std::string, std::string> read_regular_file(const std::filesystem::path& path, size_t max_bytes);
// "file is larger than {max_bytes} bytes"
std::string larger_than_text(size_t max_bytes);

struct AtomicOptions {
  bool private_mode = false;  // create the file 0600
  // Never replace a file at `path`: the new file takes the name only where nothing has it, else the
  // write fails with the system's text for EEXIST and the file there stays as it was.
  bool keep_existing = false;
  // A temporary file of this fixed name beside the target instead of one of the writer's own:
  // whatever has the name before is unlinked (never opened, so a link's target is untouched) and
  // the file is created afresh; it is left behind when the rename fails (and, where it is named
  // from the start, when the write fails). For a file that has one writer at a time.
  std::string_view temporary_name = {};
  // The flush of the folder, which puts the new name on disk, is part of the write: its failure is
  // the answer (for a file that another file names, as soon as that one is written).
  bool report_folder_flush = false;
  // A file the user chose: when `path` is a symbolic link, the file it leads to is written (and
  // atomically replaced in its own folder), the link stays. Otherwise a link is replaced itself.
  bool follow_link = false;
};

// Writes to a temporary file in the same folder, flushes it to disk, renames it over `path` (or,
// with keep_existing, links it there) and flushes the folder. On any failure the old file is left
// as it was and the temporary file is removed (one of a fixed name stays once it has a name).
//
// The temporary file has no name while it is written (an unnamed file of the folder): a writer
// killed before its commit leaves nothing behind. At the commit it is linked under a temporary name
// and renamed over `path`, or, with keep_existing, linked straight to `path`.
//
// Where the file system has no unnamed files, the temporary file is named from the start.
// Temporary files are named ".<8 hex>.<slot>.vztmp", the hex naming the target, so the name is
// short whatever the target's length; each is created exclusively and held locked by its writer
// until it has the target's name. A writer takes the first slot of its target that is free, or
// that no live writer holds (its writer died): that one is removed and taken. So writers of one
// folder never touch each other's files, and no write reads the folder's listing.
std::expected<void, std::string> atomic_write(const std::filesystem::path& path, std::string_view bytes,
                                              AtomicOptions options = {});

// Tests: the writers take the named temporary files of a file system without unnamed files on
// every file system while `on`.
void prefer_named_temporaries(bool on);

// Creates the folder and its parents; with private_mode the last folder loses every group and
// other bit (a new one is thus 0700 under the usual umask) and its owner's bits are never added
// to, so a folder the user made read-only stays so. An existing folder whose mode cannot be set
// (a read-only mount, another owner's) is used as it is: the path and the system's text then go
// to `mode_kept`, when given, for a warning.
std::expected<void, std::string> ensure_dir(const std::filesystem::path& dir, bool private_mode = false,
                                           std::string* mode_kept = nullptr);

// The user's home folder: $HOME, else the password database; empty when neither knows.
std::filesystem::path home_dir();


// A file written in pieces to a temporary file beside `path` (unnamed or named, cleaned up and put
// in place as for atomic_write) only by commit(): until then, and on any failure, `path` keeps
// what it had. Dropped uncommitted, the temporary file is removed (one of a fixed name that was
// named from the start stays).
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
  AtomicWriter(std::filesystem::path target, std::string temporary, int dir_fd, int fd, bool unnamed,
               const AtomicOptions& options);
  // Names the complete unnamed file `fd` and puts it in the target's place.
  std::expected<void, std::string> place_unnamed(int fd, const std::string& name);
  // The temporary file goes, unless it has a fixed name.
  void drop_temporary() const;
  std::filesystem::path target_;  // links followed, when asked
  std::string temporary_;         // its name in the target's folder
  int dir_fd_ = -1;               // the target's folder
  int fd_ = -1;
  bool unnamed_ = false;          // the data is in a file with no name yet
  bool keep_existing_ = false;
  bool fixed_temporary_ = false;
  bool report_folder_flush_ = false;
};

}  // namespace vz::files

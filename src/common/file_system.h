// The one file abstraction through which every file operation of both
// programs passes. A platform error becomes an error number in exactly one
// place (errorNumberFromErrno), and tests swap in a FileSystem that fails on
// demand to prove that every failure reaches the right report.
//
// Every operation either does what it says or throws a Failure; none returns
// an error code.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

enum class OpenMode {
  kReadOnly,         // an existing file, for reading (TARSIER.CFG)
  kReadWriteCreate,  // reading and writing, created empty when missing (log, message base)
  kCreateEmpty,      // writing, created or emptied (letter file)
  kCreateNew,        // writing, a new file; fails when the name exists, a link
                     // (even one to nothing) included (new packet, scratch file)
  kUpdateExisting,   // reading and writing an existing file without emptying it (packet to continue)
  kAppendCreate,     // reading, and writing only at the end, created when missing (activity log)
  kLockCreate,       // like kAppendCreate, for a file that is also locked (the board lock)
};

// Which file a name leads to: the device and inode. A packet that the
// mailer has sent and another program has written anew under the same name
// is another file.
struct FileIdentity {
  uint64_t device = 0;
  uint64_t inode = 0;
  bool operator==(const FileIdentity&) const = default;
};

class File {
 public:
  virtual ~File() = default;
  // Up to size bytes from offset; fewer (or none) at the end of the file.
  virtual std::string readAt(int64_t offset, size_t size) = 0;
  // As readAt, into buffer (what it held replaced): a buffer kept from one
  // read to the next keeps its room.
  virtual void readInto(int64_t offset, size_t size, std::string& buffer) { buffer = readAt(offset, size); }
  // As readAt, into the bytes at place (none of them filled in first):
  // the count read, fewer than place holds (or none) at the end of the file.
  virtual size_t readIntoPlace(int64_t offset, std::span<char> place) {
    std::string bytes = readAt(offset, place.size());
    std::copy_n(bytes.data(), std::min(bytes.size(), place.size()), place.data());
    return std::min(bytes.size(), place.size());
  }
  // Writes all bytes at offset, growing the file as needed.
  virtual void writeAt(int64_t offset, std::string_view bytes) = 0;
  // Writes all bytes at the end of the file as it stands at that moment,
  // so that two writers' bytes never overlap (a file opened kAppendCreate).
  virtual void append(std::string_view bytes) = 0;
  virtual int64_t size() = 0;
  virtual void truncate(int64_t length) = 0;
  virtual FileIdentity identity() = 0;
  // When the file's contents last changed, in seconds since 1970.
  virtual int64_t modifiedAt() = 0;
  // Takes an exclusive lock on the whole file without waiting: false when
  // another open file holds it. The lock lasts until the file is closed or
  // the process ends, however it ends.
  virtual bool tryLockExclusive() = 0;
  // Puts every written byte on the disk.
  virtual void sync() = 0;
  // Closes the file; a failure of the close is reported. Closing twice does nothing.
  virtual void close() = 0;
};

enum class EntryKind { kNone, kFile, kDirectory, kOther };

class FileSystem {
 public:
  virtual ~FileSystem() = default;
  virtual std::unique_ptr<File> open(const std::string& path, OpenMode mode) = 0;
  // True when an ordinary file (not a directory) of exactly this name exists. Never fails.
  virtual bool isRegularFile(const std::string& path) = 0;
  // True when a directory of exactly this name exists. Never fails.
  virtual bool isDirectory(const std::string& path) = 0;
  // What exactly this name is: an ordinary file, a directory, another kind
  // of entry, or nothing. One look where the system allows. Never fails.
  virtual EntryKind kindOf(const std::string& path) {
    if (isRegularFile(path)) return EntryKind::kFile;
    return isDirectory(path) ? EntryKind::kDirectory : (identityOf(path) ? EntryKind::kOther : EntryKind::kNone);
  }
  // What the name itself is, a link not followed: a symbolic link (or, on
  // Windows, any reparse point), whether it leads anywhere or not, is
  // kOther. Where nothing has the name, the name is free. Never fails.
  virtual EntryKind entryKindOf(const std::string& path) { return kindOf(path); }
  // The identity of the file of exactly this name; nullopt when there is
  // none. Never fails.
  virtual std::optional<FileIdentity> identityOf(const std::string& path) = 0;
  // The names in a directory, without "." and "..".
  virtual std::vector<std::string> listDirectory(const std::string& path) = 0;
  virtual void remove(const std::string& path) = 0;
  // Gives a file a new name in the same directory, never replacing an
  // existing entry (75 when the name is taken). The new name is on disk
  // once syncDirectory has been called for the directory.
  virtual void rename(const std::string& from, const std::string& to) = 0;
  // Puts the directory's entries (names created, renamed, deleted) on disk.
  virtual void syncDirectory(const std::string& path) = 0;
};

// The directory a path's last component is in ("." for a bare name).
std::string parentDirectoryOf(const std::string& path);

// The file system in use: the real one unless a test has put another in place.
FileSystem& fileSystem();

// Puts a file system in place for the rest of the process (nullptr: the
// real one again). The caller keeps ownership.
void setFileSystem(FileSystem* replacement);

// The real file system, for wrappers that inject faults around it: the
// POSIX one, or in the Windows build the Win32 one (file_system_windows.cpp)
// under the same name.
FileSystem& posixFileSystem();

// The error number nearest to a platform error met on a path: a missing
// file is 53, a missing directory on the way to it 76, a read-only file or a
// directory in the file's place 75, a full disk 61.
int16_t errorNumberFromErrno(int platformError, const std::string& path);

// Throws the Failure for a platform error met while doing operation on path.
[[noreturn]] void failFromErrno(int platformError, const std::string& path, std::string_view operation);

// True where the file system takes names in any case as one (Windows):
// there a name in another case is the same file, not a twin of it.
#ifdef _WIN32
inline constexpr bool kNamesIgnoreCase = true;
#else
inline constexpr bool kNamesIgnoreCase = false;
#endif

// Paths as the sysop writes them in TARSIER.CFG. On Windows both "\" and "/"
// separate components and a path may begin with a drive ("C:\BBS\OUT",
// "C:OUT"); elsewhere only "/" does.
//
// The directory part of a path: "." for a bare name, the root or drive kept
// ("/", "C:\", "C:").
std::string parentPath(const std::string& path);
// The last component of a path (the whole path when it has no directory part).
std::string lastComponent(const std::string& path);
// A name inside a directory, joined with the platform's separator; the name
// alone when the directory is ".", no separator added after one that ends
// the directory or after a bare drive ("C:").
std::string joinPath(const std::string& directory, const std::string& name);

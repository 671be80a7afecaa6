// The real file system over POSIX calls, the errno mapping, and the reading
// of paths. The Windows build has its own real file system
// (file_system_windows.cpp); everything else here is shared.
#include "common/file_system.h"

#include <cerrno>
#include <cstring>

#include "common/error_number.h"
#include "common/failure.h"

#ifndef _WIN32
#include <dirent.h>
#include <stdio.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

#ifdef _WIN32
constexpr std::string_view kSeparators = "\\/";
constexpr char kSeparator = '\\';
#else
constexpr std::string_view kSeparators = "/";
constexpr char kSeparator = '/';
#endif

// The length of a leading drive ("C:"), 0 when the path has none.
size_t driveLength(const std::string& path) {
#ifdef _WIN32
  bool letter = !path.empty() && ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
  if (letter && path.size() >= 2 && path[1] == ':') return 2;
#else
  (void)path;
#endif
  return 0;
}

}  // namespace

std::string parentPath(const std::string& path) {
  size_t drive = driveLength(path);
  size_t separator = path.find_last_of(kSeparators);
  if (separator == std::string::npos || separator < drive) return drive ? path.substr(0, drive) : ".";
  if (separator == drive) return path.substr(0, drive + 1);  // the root: "/" or "C:\\"
  return path.substr(0, separator);
}

std::string parentDirectoryOf(const std::string& path) { return parentPath(path); }

std::string lastComponent(const std::string& path) {
  size_t drive = driveLength(path);
  size_t separator = path.find_last_of(kSeparators);
  if (separator == std::string::npos || separator < drive) return path.substr(drive);
  return path.substr(separator + 1);
}

std::string joinPath(const std::string& directory, const std::string& name) {
  if (directory == ".") return name;
  bool ended = !directory.empty() && (kSeparators.find(directory.back()) != std::string_view::npos ||
                                      directory.size() == driveLength(directory));
  if (ended) return directory + name;
  return directory + kSeparator + name;
}

#ifndef _WIN32
namespace {

bool directoryExists(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

class PosixFile : public File {
 public:
  PosixFile(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  ~PosixFile() override {
    if (fd_ >= 0) ::close(fd_);
  }

  std::string readAt(int64_t offset, size_t size) override {
    std::string out;
    readInto(offset, size, out);
    return out;
  }

  void readInto(int64_t offset, size_t size, std::string& buffer) override {
    buffer.resize(size);
    buffer.resize(readIntoPlace(offset, buffer));
  }

  size_t readIntoPlace(int64_t offset, std::span<char> place) override {
    size_t got = 0;
    while (got < place.size()) {
      ssize_t n = ::pread(fd_, place.data() + got, place.size() - got, offset + static_cast<int64_t>(got));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) failFromErrno(errno, path_, "read");
      if (n == 0) break;
      got += static_cast<size_t>(n);
    }
    return got;
  }

  void writeAt(int64_t offset, std::string_view bytes) override {
    size_t done = 0;
    while (done < bytes.size()) {
      ssize_t n = ::pwrite(fd_, bytes.data() + done, bytes.size() - done, offset + static_cast<int64_t>(done));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) failFromErrno(errno, path_, "write");
      done += static_cast<size_t>(n);
    }
  }

  void append(std::string_view bytes) override {
    size_t done = 0;
    while (done < bytes.size()) {
      ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) failFromErrno(errno, path_, "write");
      done += static_cast<size_t>(n);
    }
  }

  int64_t modifiedAt() override {
    struct stat info {};
    if (::fstat(fd_, &info) != 0) failFromErrno(errno, path_, "stat");
    return info.st_mtime;
  }

  bool tryLockExclusive() override {
    while (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
      if (errno == EWOULDBLOCK) return false;
      if (errno != EINTR) failFromErrno(errno, path_, "lock");
    }
    return true;
  }

  int64_t size() override {
    struct stat info {};
    if (::fstat(fd_, &info) != 0) failFromErrno(errno, path_, "stat");
    return info.st_size;
  }

  void truncate(int64_t length) override {
    if (::ftruncate(fd_, length) != 0) failFromErrno(errno, path_, "truncate");
  }

  FileIdentity identity() override {
    struct stat info {};
    if (::fstat(fd_, &info) != 0) failFromErrno(errno, path_, "stat");
    return {static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino)};
  }

  void sync() override {
    if (::fdatasync(fd_) != 0 && errno != EINVAL && errno != EROFS) failFromErrno(errno, path_, "sync");
  }

  void close() override {
    if (fd_ < 0) return;
    int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0 && errno != EINTR) failFromErrno(errno, path_, "close");
  }

 private:
  int fd_;
  std::string path_;
};

// Renames without replacing an existing entry. File systems that cannot do
// that in one step (network and FUSE file systems) get a hard link and an
// unlink, and those without hard links a test and a plain rename.
bool renameWithoutReplacing(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  if (::link(from.c_str(), to.c_str()) == 0) return ::unlink(from.c_str()) == 0;
  if (errno != EPERM && errno != ENOSYS && errno != EOPNOTSUPP) return false;
  struct stat info {};
  if (::lstat(to.c_str(), &info) == 0) {
    errno = EEXIST;
    return false;
  }
  return ::rename(from.c_str(), to.c_str()) == 0;
}

int openFlags(OpenMode mode) {
  switch (mode) {
    case OpenMode::kReadOnly: return O_RDONLY;
    case OpenMode::kReadWriteCreate: return O_RDWR | O_CREAT;
    case OpenMode::kCreateEmpty: return O_WRONLY | O_CREAT | O_TRUNC;
    case OpenMode::kCreateNew: return O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW;
    case OpenMode::kUpdateExisting: return O_RDWR;
    case OpenMode::kAppendCreate: return O_RDWR | O_CREAT | O_APPEND;
    case OpenMode::kLockCreate: return O_RDWR | O_CREAT | O_APPEND;
  }
  return O_RDONLY;
}

class PosixFileSystem : public FileSystem {
 public:
  std::unique_ptr<File> open(const std::string& path, OpenMode mode) override {
    if (path.empty()) failFromErrno(ENOENT, path, "open");
    int flags = openFlags(mode);
    int fd = ::open(path.c_str(), flags | O_CLOEXEC, 0666);
    if (fd < 0) failFromErrno(errno, path, "open");
    // A directory opens read-only without complaint; it is no file to read.
    // (Opened for writing, the system refuses it with EISDIR itself.)
    struct stat info {};
    if ((flags & O_ACCMODE) == O_RDONLY && ::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
      ::close(fd);
      failFromErrno(EISDIR, path, "open");
    }
    return std::make_unique<PosixFile>(fd, path);
  }

  bool isRegularFile(const std::string& path) override {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
  }

  bool isDirectory(const std::string& path) override { return directoryExists(path); }

  EntryKind kindOf(const std::string& path) override {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return EntryKind::kNone;
    if (S_ISREG(info.st_mode)) return EntryKind::kFile;
    return S_ISDIR(info.st_mode) ? EntryKind::kDirectory : EntryKind::kOther;
  }

  EntryKind entryKindOf(const std::string& path) override {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) return EntryKind::kNone;
    if (S_ISREG(info.st_mode)) return EntryKind::kFile;
    return S_ISDIR(info.st_mode) ? EntryKind::kDirectory : EntryKind::kOther;
  }

  std::optional<FileIdentity> identityOf(const std::string& path) override {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return std::nullopt;
    return FileIdentity{static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino)};
  }

  std::vector<std::string> listDirectory(const std::string& path) override {
    DIR* dir = ::opendir(path.c_str());
    if (dir == nullptr) failFromErrno(errno, path, "list");
    std::vector<std::string> names;
    while (dirent* entry = ::readdir(dir)) {
      std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(std::move(name));
    }
    ::closedir(dir);
    return names;
  }

  void remove(const std::string& path) override {
    if (::unlink(path.c_str()) != 0) failFromErrno(errno, path, "delete");
  }

  void rename(const std::string& from, const std::string& to) override {
    if (!renameWithoutReplacing(from, to)) failFromErrno(errno, to, "rename");
  }

  void syncDirectory(const std::string& directory) override {
    int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) failFromErrno(errno, directory, "open");
    int synced = ::fsync(fd);
    int syncError = errno;
    ::close(fd);
    if (synced != 0 && syncError != EINVAL) failFromErrno(syncError, directory, "sync");
  }
};

}  // namespace

FileSystem& posixFileSystem() {
  static PosixFileSystem real;
  return real;
}
#endif

namespace {

FileSystem* replacementFileSystem = nullptr;

}  // namespace

FileSystem& fileSystem() { return replacementFileSystem ? *replacementFileSystem : posixFileSystem(); }

void setFileSystem(FileSystem* replacement) { replacementFileSystem = replacement; }

int16_t errorNumberFromErrno(int platformError, const std::string& path) {
  if (path.empty()) return ErrorNumber::kBadFileName;
  switch (platformError) {
    case ENOENT:
      return posixFileSystem().isDirectory(parentPath(path)) ? ErrorNumber::kFileNotFound : ErrorNumber::kPathNotFound;
    case ENOTDIR: return ErrorNumber::kPathNotFound;
    case EACCES:
    case EROFS:
    case EISDIR:
    case EEXIST: return ErrorNumber::kPathFileAccessError;
    case EPERM:
    case ETXTBSY:
    case EBUSY: return ErrorNumber::kPermissionDenied;
    case ENOSPC:
#ifdef EDQUOT
    case EDQUOT:
#endif
    case EFBIG: return ErrorNumber::kDiskFull;
    case EMFILE:
    case ENFILE: return ErrorNumber::kTooManyFiles;
    case ENOMEM: return ErrorNumber::kOutOfMemory;
    case ENAMETOOLONG:
    case EILSEQ:
    case ELOOP: return ErrorNumber::kBadFileName;
    case ENXIO:
    case ENODEV: return ErrorNumber::kDeviceUnavailable;
    case EAGAIN: return ErrorNumber::kDiskNotReady;
    case EBADF: return ErrorNumber::kBadFileNumber;
    case EINVAL: return ErrorNumber::kBadFileMode;
    default: return ErrorNumber::kDeviceIoError;  // EIO and everything unforeseen
  }
}

void failFromErrno(int platformError, const std::string& path, std::string_view operation) {
  int16_t number = errorNumberFromErrno(platformError, path);
  fail(number, std::string(operation) + " " + path + ": " + std::strerror(platformError));
}

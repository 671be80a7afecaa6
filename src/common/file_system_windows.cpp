// The real file system of the Windows build, over the Win32 file calls.
//
// The board, the mailer and Tarsier have the same files open at the same
// time, so every file is opened sharing reading, writing and deleting with
// other programs. A Windows error becomes the C library's errno value of the
// same meaning here, in one table, and from there an error number through
// the one errno mapping that both builds share.
#include "common/file_system.h"

#include <windows.h>

#include <cerrno>
#include <climits>
#include <optional>

#include "common/failure.h"

namespace {

// The errno value that means what a Windows error means to a file's user.
int errnoFromWindowsError(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME: return ENOENT;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_DIRECTORY: return ENOTDIR;
    case ERROR_ACCESS_DENIED: return EACCES;
    case ERROR_WRITE_PROTECT: return EROFS;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return EEXIST;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION: return EBUSY;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return ENOSPC;
    case ERROR_TOO_MANY_OPEN_FILES: return EMFILE;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: return ENOMEM;
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE: return ENAMETOOLONG;
    case ERROR_NOT_READY: return EAGAIN;
    case ERROR_DEV_NOT_EXIST:
    case ERROR_BAD_UNIT: return ENODEV;
    case ERROR_INVALID_HANDLE: return EBADF;
    case ERROR_INVALID_PARAMETER: return EINVAL;
    default: return EIO;  // ERROR_CRC, ERROR_GEN_FAILURE and everything unforeseen
  }
}

// The failure's text is the C library's for the errno value, so that the
// log and the console read as on Linux.
[[noreturn]] void failFromWindowsError(DWORD error, const std::string& path, std::string_view operation) {
  failFromErrno(errnoFromWindowsError(error), path, operation);
}

[[noreturn]] void failFromLastError(const std::string& path, std::string_view operation) {
  failFromWindowsError(GetLastError(), path, operation);
}

OVERLAPPED at(int64_t offset) {
  OVERLAPPED position{};
  position.Offset = static_cast<DWORD>(static_cast<uint64_t>(offset) & 0xFFFFFFFFu);
  position.OffsetHigh = static_cast<DWORD>(static_cast<uint64_t>(offset) >> 32);
  return position;
}

// The largest piece handed to one ReadFile or WriteFile call.
DWORD pieceSize(size_t left) { return left > 0x40000000u ? 0x40000000u : static_cast<DWORD>(left); }

constexpr DWORD kShareWithOthers = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// A file's identity on Windows: the volume's serial number and the file's
// index on it, the same for every name and handle of the file.
FileIdentity identityOfHandle(HANDLE handle, const std::string& path) {
  BY_HANDLE_FILE_INFORMATION information{};
  if (!GetFileInformationByHandle(handle, &information)) failFromLastError(path, "stat");
  uint64_t index = (static_cast<uint64_t>(information.nFileIndexHigh) << 32) | information.nFileIndexLow;
  return FileIdentity{information.dwVolumeSerialNumber, index};
}

class WindowsFile : public File {
 public:
  WindowsFile(HANDLE handle, std::string path, bool writable)
      : handle_(handle), path_(std::move(path)), writable_(writable) {}
  ~WindowsFile() override {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  }

  std::string readAt(int64_t offset, size_t size) override {
    std::string out(size, '\0');
    size_t got = 0;
    while (got < size) {
      OVERLAPPED position = at(offset + static_cast<int64_t>(got));
      DWORD n = 0;
      if (!ReadFile(handle_, out.data() + got, pieceSize(size - got), &n, &position)) {
        if (GetLastError() == ERROR_HANDLE_EOF) break;
        failFromLastError(path_, "read");
      }
      if (n == 0) break;
      got += n;
    }
    out.resize(got);
    return out;
  }

  void writeAt(int64_t offset, std::string_view bytes) override {
    size_t done = 0;
    while (done < bytes.size()) {
      OVERLAPPED position = at(offset + static_cast<int64_t>(done));
      DWORD n = 0;
      if (!WriteFile(handle_, bytes.data() + done, pieceSize(bytes.size() - done), &n, &position))
        failFromLastError(path_, "write");
      if (n == 0) failFromWindowsError(ERROR_DISK_FULL, path_, "write");
      done += n;
    }
  }

  // Writes at the end of the file as it stands at this moment: an offset of
  // all ones bits asks Windows to append, as FILE_APPEND_DATA would.
  void append(std::string_view bytes) override {
    size_t done = 0;
    while (done < bytes.size()) {
      OVERLAPPED position{};
      position.Offset = 0xFFFFFFFFu;
      position.OffsetHigh = 0xFFFFFFFFu;
      DWORD n = 0;
      if (!WriteFile(handle_, bytes.data() + done, pieceSize(bytes.size() - done), &n, &position))
        failFromLastError(path_, "write");
      if (n == 0) failFromWindowsError(ERROR_DISK_FULL, path_, "write");
      done += n;
    }
  }

  FileIdentity identity() override { return identityOfHandle(handle_, path_); }

  int64_t modifiedAt() override {
    FILETIME written{};
    if (!GetFileTime(handle_, nullptr, nullptr, &written)) failFromLastError(path_, "stat");
    // 100-nanosecond intervals since 1601.
    uint64_t ticks = (static_cast<uint64_t>(written.dwHighDateTime) << 32) | written.dwLowDateTime;
    constexpr uint64_t kTicksPerSecond = 10000000;
    constexpr uint64_t kSecondsFrom1601To1970 = 11644473600;
    return static_cast<int64_t>(ticks / kTicksPerSecond) - static_cast<int64_t>(kSecondsFrom1601To1970);
  }

  // A lock of every byte there can be, which Windows drops when the handle
  // is closed or the process ends, however it ends.
  bool tryLockExclusive() override {
    OVERLAPPED whole{};
    if (LockFileEx(handle_, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD, &whole))
      return true;
    DWORD error = GetLastError();
    if (error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING) return false;
    failFromWindowsError(error, path_, "lock");
  }

  int64_t size() override {
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(handle_, &size)) failFromLastError(path_, "stat");
    return size.QuadPart;
  }

  void truncate(int64_t length) override {
    FILE_END_OF_FILE_INFO end{};
    end.EndOfFile.QuadPart = length;
    if (!SetFileInformationByHandle(handle_, FileEndOfFileInfo, &end, sizeof end))
      failFromLastError(path_, "truncate");
  }

  // A file opened only for reading has nothing to put on the disk (and
  // Windows refuses to flush it).
  void sync() override {
    if (writable_ && !FlushFileBuffers(handle_)) failFromLastError(path_, "sync");
  }

  void close() override {
    if (handle_ == INVALID_HANDLE_VALUE) return;
    HANDLE handle = handle_;
    handle_ = INVALID_HANDLE_VALUE;
    if (!CloseHandle(handle)) failFromLastError(path_, "close");
  }

 private:
  HANDLE handle_;
  std::string path_;
  bool writable_;
};

struct OpenRequest {
  DWORD access;
  DWORD disposition;
};

OpenRequest openRequest(OpenMode mode) {
  switch (mode) {
    case OpenMode::kReadOnly: return {GENERIC_READ, OPEN_EXISTING};
    case OpenMode::kReadWriteCreate: return {GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS};
    case OpenMode::kCreateEmpty: return {GENERIC_WRITE, CREATE_ALWAYS};
    case OpenMode::kCreateNew: return {GENERIC_WRITE, CREATE_NEW};
    case OpenMode::kUpdateExisting: return {GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING};
    // Written through append, which always goes to the end of the file.
    case OpenMode::kAppendCreate: return {GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS};
    case OpenMode::kLockCreate: return {GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS};
  }
  return {GENERIC_READ, OPEN_EXISTING};
}

DWORD attributesOf(const std::string& path) { return GetFileAttributesA(path.c_str()); }

class WindowsFileSystem : public FileSystem {
 public:
  std::unique_ptr<File> open(const std::string& path, OpenMode mode) override {
    if (path.empty()) failFromErrno(ENOENT, path, "open");
    // A directory in the file's place is met as such, for reading as for
    // writing, as on Linux.
    DWORD attributes = attributesOf(path);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
      failFromErrno(EISDIR, path, "open");
    OpenRequest request = openRequest(mode);
    // A new file never goes through a link in its name's place: the link
    // itself is what the name exists as, and the create fails.
    DWORD flags = FILE_ATTRIBUTE_NORMAL | (mode == OpenMode::kCreateNew ? FILE_FLAG_OPEN_REPARSE_POINT : 0);
    HANDLE handle = CreateFileA(path.c_str(), request.access, kShareWithOthers, nullptr, request.disposition, flags,
                                nullptr);
    if (handle == INVALID_HANDLE_VALUE) failFromLastError(path, "open");
    return std::make_unique<WindowsFile>(handle, path, (request.access & GENERIC_WRITE) != 0);
  }

  bool isRegularFile(const std::string& path) override {
    DWORD attributes = attributesOf(path);
    return attributes != INVALID_FILE_ATTRIBUTES &&
           !(attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE));
  }

  bool isDirectory(const std::string& path) override {
    DWORD attributes = attributesOf(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
  }

  // The attributes of the name itself: GetFileAttributes does not follow a
  // reparse point (a symbolic link or a junction).
  EntryKind entryKindOf(const std::string& path) override {
    DWORD attributes = attributesOf(path);
    if (attributes == INVALID_FILE_ATTRIBUTES) return EntryKind::kNone;
    if (attributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE)) return EntryKind::kOther;
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? EntryKind::kDirectory : EntryKind::kFile;
  }

  std::optional<FileIdentity> identityOf(const std::string& path) override {
    // Opened for no access at all, which no other program's sharing refuses;
    // a directory needs backup semantics to be opened.
    HANDLE handle = CreateFileA(path.c_str(), 0, kShareWithOthers, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
    std::optional<FileIdentity> identity;
    try {
      identity = identityOfHandle(handle, path);
    } catch (const Failure&) {
      // No identity to be had: as for a file that is not there.
    }
    CloseHandle(handle);
    return identity;
  }

  // The names as the system gives them, in the case they were created in.
  std::vector<std::string> listDirectory(const std::string& path) override {
    std::vector<std::string> names;
    WIN32_FIND_DATAA entry{};
    HANDLE search = FindFirstFileA(joinPath(path, "*").c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE) {
      DWORD error = GetLastError();
      if (error == ERROR_FILE_NOT_FOUND || error == ERROR_NO_MORE_FILES) return names;
      failFromWindowsError(error, path, "list");
    }
    do {
      std::string name = entry.cFileName;
      if (name != "." && name != "..") names.push_back(std::move(name));
    } while (FindNextFileA(search, &entry));
    DWORD error = GetLastError();
    FindClose(search);
    if (error != ERROR_NO_MORE_FILES) failFromWindowsError(error, path, "list");
    return names;
  }

  void remove(const std::string& path) override {
    if (!DeleteFileA(path.c_str())) failFromLastError(path, "delete");
  }

  // Without MOVEFILE_REPLACE_EXISTING a taken name fails the move; write
  // through puts the new name on disk before the call returns.
  void rename(const std::string& from, const std::string& to) override {
    if (!MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH)) failFromLastError(to, "rename");
  }

  // NTFS keeps its directory entries in its journal, which it writes
  // through on a rename made with MOVEFILE_WRITE_THROUGH; Windows offers no
  // flush of a directory beyond that. A missing directory still fails.
  void syncDirectory(const std::string& path) override {
    if (!isDirectory(path)) failFromErrno(ENOENT, path, "open");
  }
};

}  // namespace

FileSystem& posixFileSystem() {
  static WindowsFileSystem real;
  return real;
}

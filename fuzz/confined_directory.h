// Support for the fuzz targets that work on real files: a fresh directory
// for each input, and the real file system confined to the current
// directory, so that a fuzzed path never touches anything outside it.
#pragma once

#include <stdlib.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/file_system.h"
#include "support/whole_file.h"

// True for a path that stays inside the current directory. The path is
// taken up to its first NUL, as the platform sees it.
inline bool staysInside(const std::string& path) {
  std::string_view seen(path.c_str());
  if (!seen.empty() && seen[0] == '/') return false;
  size_t start = 0;
  for (;;) {
    size_t slash = seen.find('/', start);
    if (seen.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start) == "..")
      return false;
    if (slash == std::string_view::npos) return true;
    start = slash + 1;
  }
}

// The real file system, confined to the current directory: paths that would
// leave it (absolute ones, "..") fail as access refused.
class ConfinedFileSystem : public FileSystem {
 public:
  std::unique_ptr<File> open(const std::string& path, OpenMode mode) override {
    refuseOutside(path, "open");
    return posixFileSystem().open(path, mode);
  }
  bool isRegularFile(const std::string& path) override {
    return staysInside(path) && posixFileSystem().isRegularFile(path);
  }
  bool isDirectory(const std::string& path) override {
    return staysInside(path) && posixFileSystem().isDirectory(path);
  }
  EntryKind entryKindOf(const std::string& path) override {
    return staysInside(path) ? posixFileSystem().entryKindOf(path) : EntryKind::kNone;
  }
  std::optional<FileIdentity> identityOf(const std::string& path) override {
    if (!staysInside(path)) return std::nullopt;
    return posixFileSystem().identityOf(path);
  }
  std::vector<std::string> listDirectory(const std::string& path) override {
    refuseOutside(path, "list");
    return posixFileSystem().listDirectory(path);
  }
  void remove(const std::string& path) override {
    refuseOutside(path, "delete");
    posixFileSystem().remove(path);
  }
  void rename(const std::string& from, const std::string& to) override {
    refuseOutside(from, "rename");
    refuseOutside(to, "rename");
    posixFileSystem().rename(from, to);
  }
  void syncDirectory(const std::string& path) override {
    refuseOutside(path, "sync");
    posixFileSystem().syncDirectory(path);
  }

 private:
  static void refuseOutside(const std::string& path, std::string_view operation) {
    if (!staysInside(path)) failFromErrno(EACCES, path, operation);
  }
};

inline void writeFile(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A fresh directory for one input, on /dev/shm when there is one, so that
// syncing files costs little. The caller removes it after the input
// (libFuzzer ends the process without running exit handlers).
inline std::filesystem::path freshScratchDirectory() {
  namespace fs = std::filesystem;
  static const fs::path parent = fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
  std::string pattern = (parent / "tarsier-fuzz-XXXXXX").string();
  if (!mkdtemp(pattern.data())) std::abort();
  return pattern;
}

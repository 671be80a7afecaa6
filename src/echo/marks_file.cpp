#include "echo/marks_file.h"

#include <algorithm>

#include "common/file_system.h"

namespace {

std::string freshName(std::string_view name) { return std::string(name) + ".NEW"; }

}  // namespace

void readMarkLines(std::string_view name, const std::function<void(std::string_view)>& readLine) {
  std::string path(name);
  if (!fileSystem().isRegularFile(path) && fileSystem().isRegularFile(freshName(name))) path = freshName(name);
  if (!fileSystem().isRegularFile(path)) return;
  auto file = fileSystem().open(path, OpenMode::kReadOnly);
  std::string bytes = file->readAt(0, static_cast<size_t>(std::min<int64_t>(file->size(), kMostMarksBytes)));
  file->close();
  size_t at = 0;
  while (at < bytes.size()) {
    size_t end = bytes.find_first_of("\r\n", at);
    if (end == std::string::npos) end = bytes.size();
    readLine(std::string_view(bytes).substr(at, end - at));
    at = bytes.find_first_not_of("\r\n", end);
    if (at == std::string::npos) break;
  }
}

void writeMarkLines(std::string_view name, const std::string& bytes) {
  std::string path(name);
  std::string fresh = freshName(name);
  auto file = fileSystem().open(fresh, OpenMode::kCreateEmpty);
  file->writeAt(0, bytes);
  file->sync();
  file->close();
  if (fileSystem().isRegularFile(path)) fileSystem().remove(path);
  fileSystem().rename(fresh, path);
  fileSystem().syncDirectory(".");
}

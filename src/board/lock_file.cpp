#include "board/lock_file.h"

std::string runFileLine(std::string_view path) {
  std::string line(path);
  line += kRunFileLineEnd;
  return line;
}

std::vector<std::string> runFilesOf(std::string_view list) {
  std::vector<std::string> paths;
  size_t start = 0;
  while (start < list.size()) {
    size_t end = list.find(kRunFileLineEnd, start);
    if (end == std::string_view::npos) break;  // a cut line: its file was never made
    if (end > start) paths.emplace_back(list.substr(start, end - start));
    start = end + 1;
  }
  return paths;
}

#include "msgform/letter_file.h"

std::string letterBytes(const Letter& letter) {
  std::string bytes;
  auto line = [&bytes](std::string_view text) {
    bytes += text;
    bytes += kLetterLineEnd;
  };
  line(letter.fromName);
  line(letter.subject);
  for (const std::string& text : letter.textLines) line(text);
  return bytes;
}

Letter letterFromBytes(std::string_view bytes) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < bytes.size()) {
    size_t end = bytes.find_first_of("\r\n", start);
    if (end == std::string_view::npos) {
      lines.emplace_back(bytes.substr(start));
      break;
    }
    lines.emplace_back(bytes.substr(start, end - start));
    start = end + 1;
    if (bytes[end] == '\r' && start < bytes.size() && bytes[start] == '\n') ++start;
  }
  Letter letter;
  if (!lines.empty()) letter.fromName = lines[0];
  if (lines.size() > 1) letter.subject = lines[1];
  if (lines.size() > 2) letter.textLines.assign(lines.begin() + 2, lines.end());
  return letter;
}

#include "packet/name_case.h"

std::string capitaliseName(std::string_view name) {
  std::string out(name);
  capitaliseNameInPlace(out);
  return out;
}

void capitaliseNameInPlace(std::string& name) {
  bool wordStart = true;
  for (char& c : name) {
    if (wordStart && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (!wordStart && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    wordStart = c == ' ';
  }
}

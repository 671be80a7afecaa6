#include "common/journal_frame.h"

#include <string_view>

#include "common/bytes.h"
#include "common/check.h"

using namespace JournalFrame;

size_t beginJournalEntry(std::string& out, char kind, uint32_t batch) {
  size_t begin = out.size();
  out += kind;
  putU32le(out, 0);
  putU32le(out, batch);
  return begin;
}

void endJournalEntry(std::string& out, size_t begin) {
  uint32_t bodyLength = static_cast<uint32_t>(out.size() - begin - kBodyOffset);
  for (size_t i = 0; i < kLengthSize; ++i) out[begin + kKindSize + i] = static_cast<char>(bodyLength >> (8 * i));
  putU32le(out, checkOf(std::string_view(out).substr(begin)));
}

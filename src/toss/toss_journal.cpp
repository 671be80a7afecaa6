// Writing and reading the entries of the toss journal.
#include "toss/toss_journal.h"

#include <optional>
#include <utility>

#include "common/bytes.h"
#include "common/check.h"

namespace {

using namespace TossJournalLayout;

constexpr size_t kReadPiece = 64 * 1024;

// Starts an entry of its own string, with room for its body.
std::string beginEntry(char kind, uint32_t batch, size_t bodySize) {
  std::string out;
  out.reserve(kFrameSize + bodySize);
  beginJournalEntry(out, kind, batch);
  return out;
}

std::string endEntry(std::string out) {
  endJournalEntry(out, 0);
  return out;
}

}  // namespace

std::string tossJournalStart(uint32_t batch, uint64_t historyLength) {
  std::string out = beginEntry(kStartKind, batch, kStartBodySize);
  putU64le(out, historyLength);
  return endEntry(std::move(out));
}

std::string tossJournalForwarding(uint32_t batch, const JournaledForwarding& forwarding) {
  std::string out = beginEntry(kForwardedKind, batch, kForwardedBodySize);
  putU64le(out, forwarding.start);
  putU64le(out, forwarding.end);
  return endEntry(std::move(out));
}

std::string tossJournalPosting(uint32_t batch, const JournaledPosting& posting) {
  std::string out;
  appendTossJournalPosting(out, batch, posting);
  return out;
}

void appendTossJournalPosting(std::string& out, uint32_t batch, const JournaledPosting& posting) {
  bool inConference = !posting.messageFile.empty();
  out.reserve(out.size() + kFrameSize + kPlaceSize + 1 + posting.messageFile.size() + posting.line.size());
  size_t begin = beginJournalEntry(out, inConference ? kConferencePostedKind : kPostedKind, batch);
  putU16le(out, static_cast<uint16_t>(posting.number));
  putU16le(out, static_cast<uint16_t>(posting.record));
  putU16le(out, static_cast<uint16_t>(posting.count));
  putU32le(out, posting.textCheck);
  if (inConference) {
    std::string_view file = posting.messageFile.substr(0, kMostJournaledFileBytes);
    out += static_cast<char>(file.size());
    out.append(file);
  }
  out.append(posting.line);
  endJournalEntry(out, begin);
}

bool readTossJournal(File& journal, uint64_t& historyLength,
                     const std::function<void(const JournaledPosting&)>& onPosting,
                     const std::function<void(const JournaledForwarding&)>& onForwarding) {
  std::string held;
  size_t at = 0;
  int64_t readTo = 0;
  bool ended = false;
  // Makes at least wanted bytes from at available; false at the file's end.
  auto readOn = [&](size_t wanted) {
    while (held.size() - at < wanted && !ended) {
      held.erase(0, at);
      at = 0;
      std::string piece = journal.readAt(readTo, kReadPiece);
      readTo += static_cast<int64_t>(piece.size());
      if (piece.size() < kReadPiece) ended = true;
      held += piece;
    }
    return held.size() - at >= wanted;
  };
  std::optional<uint32_t> batch;
  for (;;) {
    if (!readOn(kFrameSize)) break;
    size_t bodyLength = getU32le(held, at + kKindSize);
    if (bodyLength > kLongestBody || !readOn(kFrameSize + bodyLength)) break;
    size_t checked = kBodyOffset + bodyLength;
    if (getU32le(held, at + checked) != checkOf(std::string_view(held).substr(at, checked))) break;
    uint32_t entryBatch = getU32le(held, at + kKindSize + kLengthSize);
    if (batch && *batch != entryBatch) break;
    std::string_view body = std::string_view(held).substr(at + kBodyOffset, bodyLength);
    char kind = held[at];
    at += kFrameSize + bodyLength;
    if (!batch) {
      if (kind != kStartKind || body.size() != kStartBodySize) return false;
      historyLength = getU64le(body, 0);
      batch = entryBatch;
      continue;
    }
    if (kind == kForwardedKind) {
      if (body.size() != kForwardedBodySize) break;
      onForwarding({getU64le(body, 0), getU64le(body, 8)});
      continue;
    }
    if ((kind != kPostedKind && kind != kConferencePostedKind) || body.size() < kPlaceSize) break;
    JournaledPosting posting;
    posting.number = getU16le(body, 0);
    posting.record = getU16le(body, 2);
    posting.count = getU16le(body, 4);
    posting.textCheck = getU32le(body, 6);
    posting.line = body.substr(kPlaceSize);
    if (kind == kConferencePostedKind) {
      size_t fileLength = posting.line.empty() ? 0 : static_cast<unsigned char>(posting.line[0]);
      if (fileLength == 0 || posting.line.size() < 1 + fileLength) break;
      posting.messageFile = posting.line.substr(1, fileLength);
      posting.line.remove_prefix(1 + fileLength);
    }
    onPosting(posting);
  }
  return batch.has_value();
}

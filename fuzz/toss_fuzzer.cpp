// Fuzzes the toss: a fuzzed inbound file (a packet, or with kBundleMark in
// front a bundle) tossed into a small message base, then the same bytes
// tossed once more.
//
// Each input runs in a fresh board directory made the current one, on the
// real file system confined to it. Whatever the bytes, the toss ends in
// order (status 0, or 3 when it kept the file); the inbound then holds
// nothing, or the file as it came under a kept name (.bad, .held, .echo,
// .sec, .toobig) or its own (left alone); every message in the base is a
// private netmail whose records follow one another exactly
// as its header counts them, its lines no longer than the board's line
// length and no more than its number of lines; and the second toss of the
// same bytes posts nothing: nothing is posted twice. The packet reader
// reads the file in small pieces exactly as it reads the bytes whole.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/file_system.h"
#include "common/number.h"
#include "common/text.h"
#include "confined_directory.h"
#include "fuzz_support.h"
#include "msgbase/record_layout.h"
#include "pktformat/packet_reader.h"
#include "toss/dupe_history.h"
#include "toss/netmail_text.h"
#include "toss/toss_run.h"
#include "toss/toss_state.h"

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kBundleMark = "BUNDLE:";
constexpr int kLastRecord = 300;

std::string emptyBase() {
  std::string checkpoint(kRecordSize, ' ');
  checkpoint.replace(0, 8, " 0      ");
  // One node, whose record (record 2) says no caller is on; the messages
  // begin behind it.
  checkpoint.replace(67, 6, " 3    ");
  checkpoint.replace(74, 7, " 3     ");
  checkpoint.replace(81, 7, " " + std::to_string(kLastRecord) + "   ");
  checkpoint.replace(126, 2, " 1");
  return checkpoint + std::string(static_cast<size_t>(kLastRecord - 1) * kRecordSize, ' ');
}

int toss(ConfinedFileSystem& confined) {
  resetTossState();
  resetHistory();
  freshRun();
  setFileSystem(&confined);
  int status = runToss({});
  setFileSystem(nullptr);
  return status;
}

// The messages of the base, checked; their count.
int checkedMessages(const std::string& base) {
  int next = numberFromText(CheckpointLayout::kNextAvailableRecord.in(base));
  int record = numberFromText(CheckpointLayout::kFirstMessageRecord.in(base)), count = 0;
  while (record < next) {
    std::string_view header = std::string_view(base).substr(static_cast<size_t>(record - 1) * kRecordSize, kRecordSize);
    int records = numberFromText(HeaderLayout::kRecordCount.in(header));
    FUZZ_CHECK(records >= 1 && record + records <= next, "a message's records lie below the next available record");
    FUZZ_CHECK(header.substr(0, 1) == "*" && header[115] == HeaderLayout::kActive, "a tossed message is private and active");
    FUZZ_CHECK(header[58 + HeaderLayout::kExportMarkPosition] == HeaderLayout::kExportMark, "it carries the export mark");
    std::string_view text = std::string_view(base).substr(static_cast<size_t>(record) * kRecordSize,
                                                          static_cast<size_t>(records - 1) * kRecordSize);
    size_t lines = 0, start = 0;
    for (size_t end; (end = text.find(HeaderLayout::kLineEnd, start)) != std::string_view::npos; start = end + 1) {
      FUZZ_CHECK(end - start <= kBoardLineLength, "no line is longer than the board's");
      ++lines;
    }
    FUZZ_CHECK(lines >= 1 && lines <= kBoardMessageLines, "the subject line, at most the board's lines");
    FUZZ_CHECK(trimTrailingBlanks(text.substr(start)).empty(), "the last record is filled with blanks");
    record += records;
    ++count;
  }
  return count;
}

void checkInbound(const std::string& name, std::string_view bytes) {
  for (const auto& entry : fs::directory_iterator("IN")) {
    std::string left = entry.path().filename().string();
    bool kept = left == name;
    for (const char* suffix : {".bad", ".held", ".echo", ".sec", ".toobig"}) kept = kept || left.rfind(name + suffix, 0) == 0;
    if (!kept) continue;  // a packet a bundle kept beside it
    FUZZ_CHECK(readWholeFile(entry.path()) == bytes, "a kept file is kept as it came");
  }
}

// The reader over the file in pieces of a few bytes gives what it gives
// over the bytes in memory.
void checkPiecewiseReading(const std::string& path, const std::string& bytes) {
  std::unique_ptr<File> file = fileSystem().open(path, OpenMode::kReadOnly);
  PacketReader pieces(*file, 1 + bytes.size() % 7);
  PacketReader whole(bytes);
  FUZZ_CHECK(pieces.headerComplete() == whole.headerComplete(), "the header is read alike");
  for (;;) {
    std::optional<MessageView> a = whole.nextMessage(), b = pieces.nextMessage();
    FUZZ_CHECK(a.has_value() == b.has_value(), "as many messages either way");
    if (!a) break;
    FUZZ_CHECK(a->offset == b->offset && a->reached == b->reached && a->toName == b->toName &&
                   a->fromName == b->fromName && a->subject == b->subject && a->text == b->text &&
                   a->dateTime == b->dateTime && a->destNode == b->destNode,
               "every message reads alike");
  }
  FUZZ_CHECK(pieces.damages().size() == whole.damages().size(), "the same damage either way");
  file->close();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  bool bundle = input.substr(0, kBundleMark.size()) == kBundleMark;
  if (bundle) input.remove_prefix(kBundleMark.size());

  const fs::path directory = freshScratchDirectory();
  const fs::path previous = fs::current_path();
  fs::current_path(directory);
  fs::create_directory("IN");
  writeFile("TARSIER.CFG", "MSGBASE MAINM.DEF\r\nADDRESS 1:234/5\r\nAKA1 2:280/1.3\r\nINBOUND IN\r\n");
  writeFile("MAINM.DEF", emptyBase());

  ConfinedFileSystem confined;
  const std::string first = bundle ? "00000001.SU0" : "00000001.PKT";
  writeFile("IN/" + first, input);
  if (!bundle) checkPiecewiseReading("IN/" + first, std::string(input));
  int status = toss(confined);
  FUZZ_CHECK(status == 0 || status == 3, "the toss ends in order (3: it kept the file)");
  checkInbound(first, input);
  int posted = checkedMessages(readWholeFile("MAINM.DEF"));

  const std::string again = bundle ? "00000002.SU0" : "00000002.PKT";
  writeFile("IN/" + again, input);
  status = toss(confined);
  FUZZ_CHECK(status == 0 || status == 3, "the second toss ends in order");
  checkInbound(again, input);
  FUZZ_CHECK(checkedMessages(readWholeFile("MAINM.DEF")) == posted, "nothing is posted twice");

  fs::current_path(previous);
  std::error_code ignored;
  fs::remove_all(directory, ignored);
  return 0;
}

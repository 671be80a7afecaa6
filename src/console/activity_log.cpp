// The activity log: appending after the end-of-file mark, buffered lines, the stamp.
// The log is open for appending only: every piece goes to the end of the
// file as it stands at that moment, so lines of two writers (a run and a
// second one turned away by the board lock) never overwrite each other.
#include "console/activity_log.h"

#include <cstdio>
#include <ctime>

#include "common/error_number.h"
#include "common/failure.h"
#include "common/program_state.h"
#include "common/text.h"

ActivityLog activityLog;

namespace {

constexpr char kEndOfFileMark = 0x1A;
constexpr int64_t kEndMarkWindow = 128;  // the mark is looked for among the last bytes
constexpr size_t kFlushThreshold = 8192;
constexpr std::string_view kLineEnd = "\r\n";

}  // namespace

std::string logStamp(std::chrono::system_clock::time_point moment) {
  using namespace std::chrono;
  auto whole = floor<seconds>(moment);
  if (moment - whole >= milliseconds(500)) whole += seconds(1);
  std::time_t stamp = system_clock::to_time_t(whole);
  std::tm local{};
  localtime_r(&stamp, &local);
  char text[64];
  std::snprintf(text, sizeof text, "%02d-%02d-%04d %02d:%02d:%02d", local.tm_mon + 1, local.tm_mday,
                local.tm_year + 1900, local.tm_hour, local.tm_min, local.tm_sec);
  return text;
}

void ActivityLog::open(EndMark endMark) {
  buffer_.clear();
  brokenWith_ = 0;
  fileSlots.log = fileSystem().open(std::string(kActivityLogName), OpenMode::kAppendCreate);
  if (endMark == EndMark::kLeave) return;
  int64_t length = fileSlots.log->size();
  int64_t windowStart = length > kEndMarkWindow ? length - kEndMarkWindow : 0;
  std::string tail = fileSlots.log->readAt(windowStart, static_cast<size_t>(length - windowStart));
  size_t mark = tail.find(kEndOfFileMark);
  if (mark != std::string::npos) fileSlots.log->truncate(windowStart + static_cast<int64_t>(mark));
}

void ActivityLog::writeLine(std::string_view text) {
  if (brokenWith_ != 0) fail(brokenWith_, "activity log already failed");
  if (!fileSlots.log) fail(ErrorNumber::kBadFileNumber, "activity log not open");
  // Names and texts in the lines come from callers: their control bytes
  // are shown, never written raw, so that tail -f cannot be driven by them.
  appendCaretControlBytes(buffer_, text);
  buffer_.append(kLineEnd);
  if (buffer_.size() >= kFlushThreshold) flush();
}

void ActivityLog::writeStampedLine(std::string_view text) {
  auto now = clock_ ? clock_() : std::chrono::system_clock::now();
  writeLine(logStamp(now) + " " + std::string(text));
}

void ActivityLog::flush() {
  if (buffer_.empty() || !fileSlots.log) return;
  std::string pending;
  pending.swap(buffer_);
  buffer_.reserve(pending.capacity());  // the next lines gather without regrowing
  try {
    fileSlots.log->append(pending);
  } catch (const Failure& failure) {
    brokenWith_ = failure.errorNumber;
    throw;
  }
}

void ActivityLog::close() {
  if (!fileSlots.log) return;
  // The slot is emptied first: a failure here must not leave a log that the
  // closing sequence would try to close again.
  auto file = std::move(fileSlots.log);
  std::string pending;
  pending.swap(buffer_);
  if (brokenWith_ == 0 && !pending.empty()) {
    try {
      file->append(pending);
    } catch (const Failure& failure) {
      brokenWith_ = failure.errorNumber;
      throw;
    }
  }
  if (brokenWith_ == 0) file->sync();
  file->close();
}

void ActivityLog::reset() {
  buffer_.clear();
  brokenWith_ = 0;
  clock_ = nullptr;
}

// The activity log "TARSIER.LOG": every run appends its start, each exported
// message, each failure and its end, as CR LF lines. Lines are collected in
// a buffer and put on disk in larger pieces; once a write to the disk has
// failed, every later line fails with the same error number, so a failure
// report that cannot be logged ends the run instead of looping.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

inline constexpr std::string_view kActivityLogName = "TARSIER.LOG";

class ActivityLog {
 public:
  // What open does with a 1Ah end-of-file mark that a DOS editor left.
  enum class EndMark {
    kCutAway,  // the file is cut back to the first 1Ah among its last 128 bytes
    kLeave,    // nothing is cut: a run that does not hold the board lock
  };
  // Opens the log for appending into fileSlots.log: a missing file is
  // created; every line goes to the end of the file, after the end-of-file
  // mark is dealt with as endMark says.
  void open(EndMark endMark = EndMark::kCutAway);
  void writeLine(std::string_view text);
  // The stamp "MM-DD-YYYY HH:MM:SS", a blank and the text.
  void writeStampedLine(std::string_view text);
  // Puts the buffered lines on disk.
  void flush();
  // Flushes and closes; closing a log that is not open does nothing.
  void close();

  // Clock for the stamp; tests fix it.
  using Clock = std::function<std::chrono::system_clock::time_point()>;
  void setClock(Clock clock) { clock_ = std::move(clock); }
  void reset();

 private:
  std::string buffer_;
  int16_t brokenWith_ = 0;  // error number of a failed disk write, 0 while none
  Clock clock_;
};

extern ActivityLog activityLog;

// The stamp for a moment: the date MM-DD-YYYY, a blank, the time HH:MM:SS
// rounded to the nearest second (a half second up), the carry going on into
// minutes, hours and the date.
std::string logStamp(std::chrono::system_clock::time_point moment);

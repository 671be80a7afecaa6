// The exit statuses of a tarsier run, the one place that numbers them. A
// wrapper (cron, a batch file) tells from them whether all was done.
#pragma once

enum class ExitStatus : int {
  kAllExported = 0,       // the run ended in order and exported all the netmail it found
  kAbnormalEnd = 1,       // the run ended abnormally
  kUsage = 2,             // the command line could not be read
  kMailLeft = 3,          // the run ended, but some netmail was left for the next run (a busy node) or skipped
  kBoardBusy = 4,         // another run holds the board lock; this one touched nothing
  kHandlerFailure = 255,  // a failure while another failure was being handled, or before the first stage
};

constexpr int statusNumber(ExitStatus status) { return static_cast<int>(status); }

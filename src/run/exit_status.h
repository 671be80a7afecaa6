// The exit statuses of tarsier, for cron jobs and monitoring.
#pragma once

enum class ExitStatus : int {
  kAllExported = 0,       // every netmail found was exported
  kAbnormalEnd = 1,       // the run ended abnormally (or could not start); the log and stderr say why
  kUsage = 2,             // an unknown option; nothing was touched
  kMailLeft = 3,          // the run ended, but some netmail was left for the next run or skipped
  kBoardLocked = 4,       // another run holds the board's lock
  kHandlerFailure = 255,  // a failure while another was being handled
};

constexpr int exitCode(ExitStatus status) { return static_cast<int>(status); }

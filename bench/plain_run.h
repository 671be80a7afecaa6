// A program's run in a benchmark's child, as binkd's hook or cron starts
// it: standard input and output on /dev/null, the console as plain text,
// no pauses.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include "console/activity_log.h"
#include "console/console.h"
#include "console/terminal_output.h"

// Puts the program's own records back (reset), then runs it (run gives its
// exit status). True when it exited with 0.
template <class Reset, class Run>
bool runPlainly(Reset reset, Run run) {
  int null = ::open("/dev/null", O_RDWR);
  ::dup2(null, STDIN_FILENO);
  ::dup2(null, STDOUT_FILENO);
  reset();
  console.reset();
  activityLog.reset();
  console.setPauseHandler([](int) {});
  attachConsoleToStandardOutput();
  int status = run();
  detachConsoleFromStandardOutput();
  return status == 0;
}

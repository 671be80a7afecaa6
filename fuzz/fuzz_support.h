// Support for the fuzz targets: a program-wide state put back to its start
// before every input, and a check that stops the fuzzer with a message when
// a property that every input must keep is broken.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/program_state.h"
#include "console/activity_log.h"
#include "console/console.h"
#include "run/program_reset.h"

// Fresh program state, no console output, pauses instant, the real clock.
inline void freshRun() {
  resetProgramState();
  console.reset();
  activityLog.reset();
  console.setPauseHandler([](int) {});
}

// Ends the process with a report when a property does not hold, so that
// libFuzzer records the input as a crash.
#define FUZZ_CHECK(condition, what)                                                     \
  do {                                                                                  \
    if (!(condition)) {                                                                 \
      std::fprintf(stderr, "%s:%d: property broken: %s\n", __FILE__, __LINE__, (what)); \
      std::abort();                                                                     \
    }                                                                                   \
  } while (0)

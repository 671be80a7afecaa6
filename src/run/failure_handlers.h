// The failure handlers: one per stage, each reporting in its stage's words
// on the console and in the activity log and naming where the run goes on.
#pragma once

#include "common/failure.h"
#include "run/run_sequence.h"

// A failure while a handler runs (or before the first stage): not caught by
// any stage; the run stops at once with ExitStatus::kHandlerFailure.
struct UncaughtFailure {
  Failure failure;
};

// Hands a failure to the handler of runState.stage and returns the point
// where the run goes on. Throws UncaughtFailure when the handling fails, or
// when no stage is in force.
RunPoint handleFailure(const Failure& failure);

// The abnormal end: the error line, the bell, a pause, the two log lines.
RunPoint abnormalEnd();

// The console report of a failure that no stage caught.
void reportUncaughtFailure(const Failure& failure);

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

// Counts the message in hand at a failure that ends the run as left for
// the next run: one taken from its text on, neither refused nor handed to
// the batch's mark (whose messages the batch counts). Before the batch's
// last commit, which leaves the stage at the export mark when it fails.
void leaveMessageInHand();

// The abnormal end: the messages taken back, the error line, the bell, a
// pause, the two log lines.
RunPoint abnormalEnd();

// The console report of a failure that no stage caught.
void reportUncaughtFailure(const Failure& failure);

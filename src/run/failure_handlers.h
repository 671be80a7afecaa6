// The failure handlers: one per stage, each reporting in its stage's words
// on the console and in the activity log and saying how the run goes on.
#pragma once

#include "common/failure.h"
#include "common/program_state.h"
#include "run/run_outcome.h"

// Hands a failure to the handler of runState.stage: reported, and the
// outcome says how the run goes on (kRunEnds, kMessageRefused,
// kClosesAtOnce or kSettingsReadAsFar). Throws UncaughtFailure
// (runner/point_loop.h) when no stage is in force.
Outcome handleFailure(const Failure& failure);

// True for the stages under which a message is in hand: read from its text
// on, up to its packet write, and not yet handed to the batch's mark.
bool stageHoldsMessage(FailureStage stage);

// Counts the message in hand at a failure that ends the run as left for
// the next run: one under a stage that holds a message (stageHoldsMessage)
// that was not refused (the batch counts the messages handed to its mark).
// Before the batch's last commit, which leaves the stage at the export
// mark when it fails.
void leaveMessageInHand();

// The abnormal end's report: the messages taken back, the busy nodes, the
// error line, the bell, a pause, the two log lines.
void endAbnormally();

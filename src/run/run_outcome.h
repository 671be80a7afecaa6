// How a segment of the run, or a failure's handler, ends. The run's table
// (run_sequence.cpp) names, for each point, the point where the run goes
// on after each of these.
#pragma once

enum class Outcome {
  kDone,               // the segment's steps all ran
  kBoardHeld,          // another run holds the board lock
  kBatchLeft,          // the stopped run's batch waits for a busy node
  kNoMoreMail,         // no netmail after the message in hand
  kNodeBusy,           // the message's packet node is busy: it waits for the next run
  kStopAsked,          // a signal asked the run to stop between two messages
  // The ends of a failure's handler (failure_handlers.h).
  kMessageRefused,     // a fault of the message's own: it is marked without a packet
  kRunEnds,            // the run ends abnormally
  kClosesAtOnce,       // reported on the console alone (no log to report in): the run closes
  kSettingsReadAsFar,  // TARSIER.CFG ended early: the settings are read as far as it went
};

// The run's figures and the reports of its end: what was exported, what
// waits for the next run and why.
#pragma once

#include <string>
#include <string_view>

// The run's figures: "12 exported, 0 left for the next run, 1 skipped".
std::string runFigures();

// The log's end line: the end text, ": " and the run's figures, as in
// "Tarsier (0.57) Ended Normally: 12 exported, 0 left for the next run, 0 skipped".
std::string endLine(std::string_view end);

// The one-line reason of a run that did not export all its netmail, with
// the run's figures; "" after a run that did.
std::string endReason();

// A message left for the next run because its packet node (address, with
// the busy flag at flag) is busy; counted for reportNodesLeft.
void noteNodeLeft(const std::string& flag, const std::string& address);

// Forgets the busy nodes of an earlier run in the same process.
void forgetNodesLeft();

// The console and log line of each busy node: how much netmail was left
// for it. Written by the normal and the abnormal end.
void reportNodesLeft();

// The console and log line of the messages a failure took back out of the
// outbound (messagesTakenBack), if any; they count as left for the next
// run, not as exported. Written once, by whichever end the run takes.
void reportMessagesTakenBack();

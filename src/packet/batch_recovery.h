// The recovery of a stopped batch, by the rules that export_batch.h gives
// for it.
#pragma once

#include <string>

// Finishes the batch that a stopped run left in the journal, holding the
// busy flag of every node whose packet it touches. Called with the message
// base open and the board lock held, before the header scan and before the
// run's first batch. Returns the flag of a node that someone else holds,
// leaving the batch to the next run; empty when the batch is finished (or
// there was none).
std::string finishUnfinishedBatch();

// The message base the export works on: the message file named by MSGBASE,
// opened by the checkpoint step and held for the whole run.
#pragma once

#include <memory>

#include "msgbase/message_file.h"

// The open message base of the run; empty before the checkpoint step and
// after the closing sequence.
extern std::unique_ptr<MessageFile> exportBase;

// The checkpoint step: opens the file named by MSGBASE (it must exist) into
// exportBase, reads the checkpoint record into runState.currentRecord and
// runState.endRecord, and shows the multitasking warning on row 3 when more
// than one task shares the file. Fails with 6 when a record number does not
// fit into 16 bits.
void openMessageBase();

// The open message base. Fails with 52 when it is not open.
MessageFile& messageBase();

// Putting the export scan's program-wide records back to their start.
#pragma once

// No current message header or text, no message base open (its file is
// closed without a report). For a new run in the same process.
void resetScanRecords();

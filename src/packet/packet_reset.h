// Putting the packet subsystem's program-wide records back to their start.
#pragma once

// No current message's date or attribute, no outbound directories or node
// paths looked up, no batch and no packets open (closed without a report).
// For a new run in the same process.
void resetPacketRecords();

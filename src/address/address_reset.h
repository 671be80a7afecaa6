// Putting the address subsystem's program-wide records back to their start.
#pragma once

// No routes or packet passwords read, no packet address chosen, no origin
// or destination of a current message (a new run in the same process).
void resetAddressRecords();

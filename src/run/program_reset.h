// Putting the whole program-wide state back to its start: the run's own
// records and those of every subsystem.
#pragma once

// Puts every program-wide value back to its start (tests run many runs in
// one process). Open files are closed without reporting.
void resetProgramState();

// What a killed run left beside the mailer. Every file a run makes in the
// outbound (a busy flag, a new packet under its temporary name) is noted
// in the board lock's list before it is made, and settled there once it is
// gone or in place; a run killed with SIGKILL leaves its notes behind.
#pragma once

// Clears away the files listed in the board lock that no flag of this run
// holds: at the start of a run what a killed run left (its flags by the
// stale rule, its packets under a temporary name), at the end what this
// run's own failures left. The list keeps only what is still there. Needs
// the board lock. Never fails: whatever cannot be removed is tried again.
void clearAwayNotedRunFiles();

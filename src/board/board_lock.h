// The board lock: one program at a time works on a board's message base and
// outbound. tarsier and tarsier-toss take it for their whole run, msgform
// for its posting. It is an exclusive lock on the file TARSIER.LCK in the
// board directory (the current directory), held through an open file: the
// kernel lets go of it when the process ends in any way, a SIGKILL
// included, so a killed run never leaves a stale lock. The file itself
// stays; its presence means nothing.
//
// The hand-over: the handle is not inherited by child processes, so msgform,
// started by tarsier in RTS mode while tarsier holds the lock, cannot take
// it. While it holds the lock, a process names itself in the environment
// variable TARSIER_LOCK_HOLDER (its process id), which its children
// inherit; a child that finds the lock taken and its own parent named there
// works under its parent's lock instead of waiting for it. Anyone else who
// finds the lock taken is refused, whatever the variable says.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "board/lock_file.h"

inline constexpr std::string_view kLockHolderVariable = "TARSIER_LOCK_HOLDER";

// Takes the board lock without waiting. True when this process now holds
// it (or held it already); false when another process holds it. Fails with
// the file's error number when TARSIER.LCK can be neither opened nor made.
bool takeBoardLock();

// True while this process holds the board lock.
bool boardLockHeld();

// How a program that a holder of the lock may start as its child got to
// work on the board.
enum class BoardLockHold {
  kTaken,       // this process holds the lock now
  kHandedOver,  // its parent holds it and named itself (TARSIER_LOCK_HOLDER)
  kBusy,        // another process holds it: the program must not touch the board
};

// takeBoardLock, and when the lock is taken, the hand-over from the parent.
// Fails as takeBoardLock does.
BoardLockHold takeBoardLockOrHandOver();

// Lets go of the board lock; does nothing when it is not held. Never fails.
void releaseBoardLock();

// The lock holder's list of the files it makes beside the mailer that must
// not outlive its run (busy flags, packets under a temporary name), kept in
// TARSIER.LCK (lock_file.h). A run that is killed leaves its list behind;
// the next holder of the lock reads it and clears away what is left.
// All three need the lock held and fail with the file's error number.
//
// Adds a path to the list; called before the file is made.
void noteRunFile(const std::string& path);
// The paths that the list holds.
std::vector<std::string> notedRunFiles();
// Empties the list, once the files are gone.
void clearNotedRunFiles();
// Says that the run itself has disposed of a file it listed (removed it,
// renamed it into place, or never made it: the name was another's), once
// per listing. Counted in memory only, until the lock is let go.
void settleRunFile();
// True when the list of listed paths holds only what this run listed,
// and the run has disposed of every one: nothing is left to look for.
bool onlySettledRunFiles(size_t listed);

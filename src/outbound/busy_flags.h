// Busy flags: how a run and the mailer share the outbound. In a
// BinkleyTerm-style outbound (FTS-5005) the flag NNNNnnnn.bsy beside a
// node's packets (net and node in hex, in the main outbound or the zone
// directory) says that someone is working on that node's mail: binkd holds
// it for the whole of a session with the node, while it sends and deletes
// the node's packets. Whoever holds the flag alone may touch those files.
//
//   nnnnnnnn.bsy ::= pid LF "Tarsier" LF        (as a run writes it)
//   pid          ::= decimal digits: the process that holds the flag
//
// A flag is read up to its first 256 bytes: the digits that begin it (after
// any blanks and tabs) give the PID (none: 0), and a second line "Tarsier"
// (up to its CR or LF) makes it a Tarsier flag; anything else is another
// program's.
//
// Contract:
//   - A run takes a node's flag (holdNodeFlag) before it first touches the
//     node's packet files, and holds it until it lets go of all of them at
//     its end (releaseAllNodeFlags), on every failure path too. SIGINT,
//     SIGTERM and SIGHUP remove the held flags before the program dies of
//     the signal.
//   - A flag is made atomically (created only when no file has its name,
//     O_CREAT|O_EXCL) in lower case, as binkd on Linux names its own; a flag
//     in upper case counts as well. It holds the PID on its first line, as
//     binkd's do, and "Tarsier" on its second.
//   - A flag someone else holds makes the node busy: the run leaves its
//     netmail alone, unexported and unmarked, for the next run.
//   - Stale rule. A flag is taken over (removed and made afresh) only when
//     no running process has the PID on its first line and either it is a
//     Tarsier flag (a run of this board killed part-way: the board lock
//     guarantees that no other run of the board is alive) or nothing has
//     changed it for kForeignFlagStaleSeconds. A flag whose PID runs is
//     never touched, whoever made it, but for a Tarsier flag of this very
//     process that the run does not hold (an earlier run in the process).
//   - Every flag is noted in the board lock's list before it is made, so
//     that the next holder of the board lock clears away the flags of a run
//     killed with SIGKILL, even of nodes it has no mail for; a listed
//     flag without a PID is one such run's, killed before it wrote it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// How long another program's flag whose process is gone must stand
// unchanged before it counts as stale: binkd refreshes the flags of its
// sessions far more often than this.
inline constexpr int64_t kForeignFlagStaleSeconds = 60 * 60;

inline constexpr std::string_view kBusyFlagExtension = ".bsy";

// The flag's path for the packet files of a node: the directory, "/", the
// eight hex digits of net and node in lower case and ".bsy".
std::string busyFlagPath(const std::string& directory, const std::string& netNodeHex);

// Takes the flag at flagPath for this run. True when the run holds it (now
// or from earlier in the run); false when the node is busy. Fails with the
// error number of the file operation that failed (a missing zone
// directory: 76), holding nothing new.
bool holdNodeFlag(const std::string& flagPath);

// True when the run holds the flag at flagPath.
bool holdsNodeFlag(const std::string& flagPath);

// Removes every flag the run holds. Never fails: a flag that cannot be
// removed is left to the stale rule of the next run.
void releaseAllNodeFlags();

// True when the path names a busy flag (it ends in ".bsy").
bool isBusyFlagPath(const std::string& path);

// Removes a flag that the board lock's list names when it is stale, or
// when it holds no PID (a run killed between making it and writing it);
// true when it is gone. Never fails.
bool removeNotedFlagIfStale(const std::string& path);

// True when the flag at path says it is Tarsier's. Fails when it cannot be read.
bool isTarsierFlag(const std::string& path);

// True when a process with this PID runs on this machine.
bool processRuns(int64_t pid);

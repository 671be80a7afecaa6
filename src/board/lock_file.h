// TARSIER.LCK in the board directory: the file the board lock is held on
// (board_lock.h), and in it the lock holder's list of the files it makes
// beside the mailer that must not outlive its run (busy flags, packets
// under a temporary name).
//
//   TARSIER.LCK ::= { path LF } [ cut ]
//   path        ::= one or more bytes, none of them LF: as the run named
//                   the file, relative to the board directory or absolute
//   cut         ::= bytes without LF: a line a kill cut short
//
// A path goes on the list before its file is made, so a cut line names a
// file that was never made, and is passed over; so is an empty line. The
// list is emptied once its files are gone. Only the holder of the lock
// reads or writes it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

inline constexpr std::string_view kBoardLockName = "TARSIER.LCK";

inline constexpr char kRunFileLineEnd = '\n';

// The list's line for a path: the path and LF.
std::string runFileLine(std::string_view path);

// The paths of a list as read, in order, by the grammar above.
std::vector<std::string> runFilesOf(std::string_view list);

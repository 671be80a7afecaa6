// Taking the board at the start of a run and leaving it at its end. One
// program at a time works on a board: whoever holds the board lock
// (TARSIER.LCK) alone may touch its files.
#pragma once

#include <string_view>

#include "board/board_lock.h"
#include "config/configuration.h"

// The first step of every run. TARSIER.CFG is looked for first, under the
// program's configuration stage: a directory without it is no board, and
// the run makes no file there. Then, under its log-open stage, the board
// lock: a run that finds it held touches nothing but the log, and the
// result is false. Holding it, the run opens the activity log, clears away
// what a killed run left (killed_run_files.h), and logs startedLine.
template <typename Stage>
bool takeTheBoard(Stage& stage, Stage configuration, Stage logOpen, std::string_view startedLine);

// Another run holds the board: the one console line and, appended to the
// log without cutting anything, the stamped line notRunLine.
void reportBoardBusy(std::string_view notRunLine);

// What this run's failures left beside the mailer, then the board lock.
// Never fails.
void leaveTheBoard();

// The activity log closed at a failure that no stage caught: its buffered
// lines still go to disk if they can, and nothing more is reported.
void closeTheLogQuietly();

// The activity log opened at the start of a held board, as above.
void startTheLog(std::string_view startedLine);

template <typename Stage>
bool takeTheBoard(Stage& stage, Stage configuration, Stage logOpen, std::string_view startedLine) {
  stage = configuration;  findSettingsFile();
  stage = logOpen;        if (!takeBoardLock()) return false;
                          startTheLog(startedLine);
  return true;
}

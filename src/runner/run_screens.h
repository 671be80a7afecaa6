// What every run shows on the console for itself: the banner, the reports
// of a run that could not start or end in order, and the farewell.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/failure.h"

// How long a failure's report stays on the screen before the run goes on.
inline constexpr int kReportPauseSeconds = 4;

inline constexpr std::string_view kLogOpenProblem = "There is a problem opening up TARSIER.LOG...";
inline constexpr std::string_view kFarewellThanks = "Thank you for using Tarsier - Netmail for RBBS-PC";
inline constexpr std::string_view kFarewellFine = "       Another FINE User-Developed Program";
inline constexpr int kFarewellRow = 12;
inline constexpr int kFarewellColumn = 15;

// The start-up screen: the banner and the notice, white on black, and the
// status panel.
void showBanner(std::string_view banner, std::string_view notice);

// The farewell under a closed run: a pause, a clear screen, two lines.
void showFarewell();

// A run that cannot report in its log (TARSIER.LOG or the board lock would
// not open): the bell and the problem in the message area, and the pause.
void reportLogOpenProblem(std::string_view problem);

// A failure before the board is taken (no TARSIER.CFG here): its lines in
// the message area, white on red, on the console alone; the bell, the pause.
void reportBeforeTheBoard(const std::vector<std::string>& lines);

// The report of a failure that no stage caught, as in "Tarsier stopped:
// error 61 was not caught (write TARSIER.LOG: No space left on device)".
void reportUncaughtFailure(std::string_view program, const Failure& failure);

// The abnormal end's error line on the console, the bell and the pause,
// then logLine and the stamped end line in the log.
void reportAbnormalEnd(const std::string& consoleLine, const std::string& logLine, const std::string& endLine);

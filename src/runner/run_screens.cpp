#include "runner/run_screens.h"

#include "common/text.h"
#include "console/activity_log.h"
#include "console/console.h"

namespace {

void startReport() {
  console.locate(kMessageAreaTopRow, 1);
  console.setColours(Colour::kBrightWhite, Colour::kRed);
}

}  // namespace

void showBanner(std::string_view banner, std::string_view notice) {
  console.setColours(Colour::kBrightWhite, Colour::kBlack);  console.clear();
  console.write(banner);  console.write(notice);
  showStatusPanel();
}

void showFarewell() {
  console.pause(1);
  console.clear();
  console.locate(kFarewellRow, kFarewellColumn);  console.writeLine(kFarewellThanks);
  console.locate(kFarewellRow + 1, kFarewellColumn);  console.writeLine(kFarewellFine);
}

void reportLogOpenProblem(std::string_view problem) {
  console.bell();
  startReport();
  console.writeLine(problem);
  console.pause(kReportPauseSeconds);
}

void reportBeforeTheBoard(const std::vector<std::string>& lines) {
  startReport();
  for (const std::string& line : lines) console.writeLine(line);
  console.bell();
  console.pause(kReportPauseSeconds);
}

void reportUncaughtFailure(std::string_view program, const Failure& failure) {
  startReport();
  console.writeLine(std::string(program) + " stopped: error" + numberForm(failure.errorNumber) +
                    "was not caught (" + failure.what() + ")");
}

void reportAbnormalEnd(const std::string& consoleLine, const std::string& logLine, const std::string& endLine) {
  console.writeLine(consoleLine);
  console.bell();
  console.pause(kReportPauseSeconds);
  activityLog.writeLine(logLine);
  activityLog.writeStampedLine(endLine);
}

#include "run/run_report.h"

#include <algorithm>
#include <cstdint>
#include <map>

#include "common/number.h"
#include "common/program_state.h"
#include "console/activity_log.h"
#include "console/console.h"
#include "packet/export_batch.h"
#include "run/run_texts.h"

namespace {

// The busy nodes of the run, by flag, with their address and the netmail
// left for them.
struct NodeLeft {
  std::string address;
  int count = 0;
};
std::map<std::string, NodeLeft> nodesLeft;

}  // namespace

std::string runFigures() {
  return std::to_string(runState.sentCount) + " exported, " + std::to_string(runState.leftForNextRun) +
         " left for the next run, " + std::to_string(runState.skippedCount) + " skipped";
}

std::string endLine(std::string_view end) { return std::string(end) + ": " + runFigures(); }

std::string endReason() {
  std::string figures = runFigures();
  if (runState.endedAbnormally) return "ended abnormally: " + runState.endReason + "; " + figures;
  if (runState.skippedCount > 0 || runState.leftForNextRun > 0) return "not all sent: " + figures;
  return "";
}

void noteNodeLeft(const std::string& flag, const std::string& address) {
  NodeLeft& node = nodesLeft[flag];
  node.address = address;
  ++node.count;
}

void forgetNodesLeft() { nodesLeft.clear(); }

void reportNodesLeft() {
  for (const auto& [flag, node] : nodesLeft) {
    std::string line = std::string(kLeftStart) + std::to_string(node.count) + std::string(kLeftMiddle) +
                       node.address + " (" + flag + ")";
    console.writeLine(line);
    activityLog.writeLine(line);
  }
}

void reportMessagesTakenBack() {
  int16_t taken = static_cast<int16_t>(std::min<size_t>(messagesTakenBack(), INT16_MAX));
  if (taken == 0) return;
  runState.sentCount = add16(runState.sentCount, static_cast<int16_t>(-taken));
  runState.leftForNextRun = add16(runState.leftForNextRun, taken);
  std::string line = std::string(kTakenBackStart) + std::to_string(taken) + std::string(kTakenBackEnd);
  console.writeLine(line);
  activityLog.writeLine(line);
}

// tarsier-toss: tosses the netmail packets and bundles in the mailer's
// inbound into the RBBS-PC message base. Everything it does is in the run
// sequence; main only answers --help and --version and attaches the
// console to the terminal.
#include <cstdio>
#include <string>
#include <vector>

#include "common/text.h"
#include "console/system_figures.h"
#include "console/terminal_output.h"
#include "toss/toss_run.h"

namespace {

constexpr const char* kUsage =
    "Usage: tarsier-toss\n"
    "Tosses the FidoNet netmail packets (*.pkt) and ZIP bundles in the INBOUND\n"
    "directory named in TARSIER.CFG (in the current directory) into the RBBS-PC\n"
    "message base: each netmail to one of the board's addresses becomes a private\n"
    "message to its addressee. The run is logged in TARSIER.LOG. See tarsier-toss(1).\n";

constexpr const char* kVersion = "tarsier-toss 0.57\n";

}  // namespace

int main(int argc, char** argv) {
  int stackTop = 0;
  markStackBase(&stackTop);
  std::vector<std::string> arguments(argv + 1, argv + argc);
  if (arguments.size() == 1 && (arguments[0] == "--help" || arguments[0] == "-h")) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (arguments.size() == 1 && arguments[0] == "--version") {
    std::fputs(kVersion, stdout);
    return 0;
  }
  attachConsoleToStandardOutput();
  int status = runToss(arguments);
  detachConsoleFromStandardOutput();
  std::string reason = tossEndReason(status);
  if (!reason.empty()) std::fprintf(stderr, "tarsier-toss: %s\n", caretControlBytes(reason).c_str());
  return status;
}

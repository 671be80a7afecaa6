// tarsier-toss: tosses the netmail packets and bundles in the mailer's
// inbound into the RBBS-PC message base. Everything it does is in the run
// sequence; main only answers --help and --version, refuses a command line
// it does not understand, attaches the console to the terminal and puts the
// reason of a toss that ended abnormally on standard error.
#include <cstdio>
#include <string>
#include <vector>

#include "common/command_line.h"
#include "common/text.h"
#include "console/system_figures.h"
#include "console/terminal_output.h"
#include "toss/toss_run.h"

namespace {

constexpr const char* kUsage =
    "Usage: tarsier-toss [--quiet]\n"
    "       tarsier-toss --help | --version\n"
    "Tosses the FidoNet netmail packets (*.pkt) and ZIP bundles in the INBOUND\n"
    "directory named in TARSIER.CFG (in the current directory) into the RBBS-PC\n"
    "message base: each netmail to one of the board's addresses becomes a private\n"
    "message to its addressee, each echomail of an area set by an AREAn line a\n"
    "public message in its conference. The run is logged in TARSIER.LOG.\n"
    "\n"
    "  -q, --quiet  off a terminal, no transcript on standard output (failures\n"
    "               still go to standard error and to TARSIER.LOG)\n"
    "  -h, --help   this text\n"
    "  --version    the version\n"
    "\n"
    "Exit status: 0 everything tossed; 1 ended abnormally (the packet being\n"
    "tossed stays in the inbound); 2 a command line not understood; 3 a packet\n"
    "or bundle kept (.bad, .held, .echo) or left alone; 4 another run holds the\n"
    "board (TARSIER.LCK); 5 a caller was on; 6 a message file was full (its\n"
    "packets stay); 255 a failure while another was handled. See tarsier-toss(1).\n";

constexpr const char* kUsageLine = "Usage: tarsier-toss [--quiet]   (tarsier-toss --help, tarsier-toss --version)\n";

int answer(const std::string& text) {
  return answerOnStandardOutput("tarsier-toss", text) ? 0 : static_cast<int>(TossExitStatus::kAbnormalEnd);
}

}  // namespace

int main(int argc, char** argv) {
  int stackTop = 0;
  markStackBase(&stackTop);
  std::vector<std::string> arguments(argv + 1, argv + argc);
  if (arguments.size() == 1 && isHelpArgument(arguments[0])) return answer(kUsage);
  if (arguments.size() == 1 && isVersionArgument(arguments[0])) return answer(versionAnswer("tarsier-toss"));
  // A command line not understood touches nothing.
  bool quiet = false;
  for (const std::string& argument : arguments) {
    if (isQuietArgument(argument)) {
      quiet = true;
      continue;
    }
    refuseCommandLine("tarsier-toss", !argument.empty() && argument[0] == '-' ? "option" : "argument", argument,
                      kUsageLine);
    return kUsageExitStatus;
  }
  attachConsoleToStandardOutput(quiet ? ConsoleTranscript::kNone : ConsoleTranscript::kPlainLines);
  int status = runToss({});
  detachConsoleFromStandardOutput();
  std::string reason = tossEndReason(status);
  if (!reason.empty()) std::fprintf(stderr, "tarsier-toss: %s\n", caretControlBytes(reason).c_str());
  return status;
}

// tarsier: exports the netmail of an RBBS-PC message base as FidoNet
// type-2 packets. Everything it does is in the run sequence; main only
// answers --help and --version, refuses a command line it does not
// understand, attaches the console to the terminal and puts the reason of a
// run that did not send everything on standard error.
#include <cstdio>
#include <string>
#include <vector>

#include "common/command_line.h"
#include "common/text.h"
#include "console/system_figures.h"
#include "console/terminal_output.h"
#include "run/exit_status.h"
#include "run/run_sequence.h"

namespace {

constexpr const char* kUsage =
    "Usage: tarsier [--quiet] [RTS]\n"
    "       tarsier --help | --version\n"
    "Exports the netmail waiting in the RBBS-PC message base named in TARSIER.CFG\n"
    "(in the current directory) as FidoNet type-2 packets into the outbound\n"
    "directory, marks each exported message, and logs the run in TARSIER.LOG.\n"
    "\n"
    "  RTS          the writer of a message that cannot be exported gets a letter\n"
    "               back through msgform\n"
    "  -q, --quiet  off a terminal, no transcript on standard output (failures\n"
    "               still go to standard error and to TARSIER.LOG)\n"
    "  -h, --help   this text\n"
    "  --version    the version\n"
    "\n"
    "Exit status: 0 all netmail found exported; 1 ended abnormally; 2 a command\n"
    "line not understood; 3 netmail left for the next run (a busy node) or\n"
    "skipped; 4 another run holds the board (TARSIER.LCK); 255 a failure while\n"
    "another was handled. See tarsier(1).\n";

constexpr const char* kUsageLine = "Usage: tarsier [--quiet] [RTS]   (tarsier --help, tarsier --version)\n";

int answer(const std::string& text) {
  return statusNumber(answerOnStandardOutput("tarsier", text) ? ExitStatus::kAllExported : ExitStatus::kAbnormalEnd);
}

int refuse(const char* what, const std::string& argument) {
  refuseCommandLine("tarsier", what, argument, kUsageLine);
  return statusNumber(ExitStatus::kUsage);
}

}  // namespace

int main(int argc, char** argv) {
  int stackTop = 0;
  markStackBase(&stackTop);
  std::vector<std::string> arguments(argv + 1, argv + argc);
  if (arguments.size() == 1 && isHelpArgument(arguments[0])) return answer(kUsage);
  if (arguments.size() == 1 && isVersionArgument(arguments[0])) return answer(versionAnswer("tarsier"));
  // A command line not understood touches nothing: no console, no log, no
  // export. The mode text is RTS or nothing.
  bool quiet = false;
  std::vector<std::string> modeArguments;
  for (const std::string& argument : arguments) {
    if (isQuietArgument(argument)) quiet = true;
    else if (!argument.empty() && argument[0] == '-') return refuse("option", argument);
    else modeArguments.push_back(argument);
  }
  std::string mode = modeTextFrom(modeArguments);
  if (!mode.empty() && mode != kRtsModeText) return refuse("argument", mode);
  bool onTerminal = attachConsoleToStandardOutput(quiet ? ConsoleTranscript::kNone : ConsoleTranscript::kPlainLines);
  int status = runTarsier(modeArguments);
  detachConsoleFromStandardOutput();
  // The figures stay on the screen under the farewell: on standard error
  // with the reason when not everything went out, else on standard output
  // (but for a quiet run).
  std::string reason = endReason();
  if (!reason.empty()) std::fprintf(stderr, "tarsier: %s\n", caretControlBytes(reason).c_str());
  else if (!quiet || onTerminal) std::printf("tarsier: %s\n", runFigures().c_str());
  return status;
}

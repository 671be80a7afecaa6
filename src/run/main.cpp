// tarsier: exports the netmail of an RBBS-PC message base as FidoNet
// type-2 packets. Everything it does is in the run sequence; main only
// answers --help and --version and attaches the console to the terminal.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "run/run_sequence.h"
#include "run/system_figures.h"
#include "run/terminal_output.h"

namespace {

constexpr const char* kUsage =
    "Usage: tarsier [RTS]\n"
    "Exports the netmail waiting in the RBBS-PC message base named in TARSIER.CFG\n"
    "(in the current directory) as FidoNet type-2 packets into the outbound\n"
    "directory, marks each exported message, and logs the run in TARSIER.LOG.\n"
    "With RTS, the writer of a message that cannot be exported gets a letter\n"
    "back through msgform. See tarsier(1).\n";

constexpr const char* kVersion = "tarsier 0.57\n";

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
  int status = runTarsier(arguments);
  detachConsoleFromStandardOutput();
  std::string reason = endReason();
  if (!reason.empty()) std::fprintf(stderr, "tarsier: %s\n", reason.c_str());
  return status;
}

// tarsier: exports the netmail of an RBBS-PC message base as FidoNet
// type-2 packets. Everything it does is in the run sequence; main only
// answers --help and --version, refuses unknown options, attaches the
// console to the terminal and puts the reason of a run that did not send
// everything on standard error.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/text.h"
#include "console/system_figures.h"
#include "console/terminal_output.h"
#include "run/exit_status.h"
#include "run/run_sequence.h"

namespace {

constexpr const char* kUsage =
    "Usage: tarsier [RTS]\n"
    "Exports the netmail waiting in the RBBS-PC message base named in TARSIER.CFG\n"
    "(in the current directory) as FidoNet type-2 packets into the outbound\n"
    "directory, marks each exported message, and logs the run in TARSIER.LOG.\n"
    "With RTS, the writer of a message that cannot be exported gets a letter\n"
    "back through msgform. See tarsier(1).\n";

constexpr const char* kVersion = "tarsier 0.57\n";
constexpr const char* kUsageLine = "Usage: tarsier [RTS]   (tarsier --help, tarsier --version)\n";

// Writes a text to standard output; false when it could not be written
// whole (a closed pipe, a full disk behind a redirection).
bool writeOut(const char* text) {
  return std::fputs(text, stdout) >= 0 && std::fflush(stdout) == 0 && !std::ferror(stdout);
}

int answer(const char* text) {
  if (writeOut(text)) return statusNumber(ExitStatus::kAllExported);
  std::fprintf(stderr, "tarsier: cannot write to standard output: %s\n", std::strerror(errno));
  return statusNumber(ExitStatus::kAbnormalEnd);
}

// An argument that looks like an option and is none of tarsier's.
const std::string* unknownOption(const std::vector<std::string>& arguments) {
  for (const std::string& argument : arguments)
    if (!argument.empty() && argument[0] == '-') return &argument;
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  int stackTop = 0;
  markStackBase(&stackTop);
  std::vector<std::string> arguments(argv + 1, argv + argc);
  if (arguments.size() == 1 && (arguments[0] == "--help" || arguments[0] == "-h")) return answer(kUsage);
  if (arguments.size() == 1 && arguments[0] == "--version") return answer(kVersion);
  // An unknown option touches nothing: no console, no log, no export.
  if (const std::string* option = unknownOption(arguments)) {
    std::fprintf(stderr, "tarsier: unknown option '%s'\n%s", option->c_str(), kUsageLine);
    return statusNumber(ExitStatus::kUsage);
  }
  attachConsoleToStandardOutput();
  int status = runTarsier(arguments);
  detachConsoleFromStandardOutput();
  // The figures stay on the screen under the farewell: on standard error
  // with the reason when not everything went out, else on standard output.
  std::string reason = endReason();
  if (!reason.empty()) std::fprintf(stderr, "tarsier: %s\n", caretControlBytes(reason).c_str());
  else std::printf("tarsier: %s\n", runFigures().c_str());
  return status;
}

#include "common/command_line.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/text.h"

namespace {

#ifdef _WIN32
constexpr bool kWindowsHelpSwitch = true;
#else
constexpr bool kWindowsHelpSwitch = false;
#endif

}  // namespace

bool isHelpArgument(std::string_view argument) {
  return argument == "--help" || argument == "-h" || (kWindowsHelpSwitch && argument == "/?");
}

bool isVersionArgument(std::string_view argument) { return argument == "--version"; }

std::string versionAnswer(std::string_view program) { return std::string(program) + " " TARSIER_VERSION "\n"; }

bool isQuietArgument(std::string_view argument) { return argument == "--quiet" || argument == "-q"; }

bool answerOnStandardOutput(std::string_view program, const std::string& text) {
  if (std::fputs(text.c_str(), stdout) >= 0 && std::fflush(stdout) == 0 && !std::ferror(stdout)) return true;
  std::fprintf(stderr, "%.*s: cannot write to standard output: %s\n", static_cast<int>(program.size()), program.data(),
               std::strerror(errno));
  return false;
}

void refuseCommandLine(std::string_view program, std::string_view what, const std::string& argument,
                       std::string_view usageLine) {
  std::fprintf(stderr, "%.*s: unknown %.*s '%s'\n%.*s", static_cast<int>(program.size()), program.data(),
               static_cast<int>(what.size()), what.data(), caretControlBytes(argument).c_str(),
               static_cast<int>(usageLine.size()), usageLine.data());
}

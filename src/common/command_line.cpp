#include "common/command_line.h"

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

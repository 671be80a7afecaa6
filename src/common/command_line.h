// What the four programs' command lines share: the help and version
// arguments, the one form of the version answer, and the status of a
// command line that is not understood.
#pragma once

#include <string>
#include <string_view>

#include "common/version.h"

// --help or -h; on Windows also /?, the help switch of its own programs.
bool isHelpArgument(std::string_view argument);

// --version.
bool isVersionArgument(std::string_view argument);

// The answer to --version: the program's name, a blank, the version
// (TARSIER_VERSION) and a line end.
std::string versionAnswer(std::string_view program);

// The exit status of every program whose command line cannot be read: it
// writes why and its usage on standard error and touches no file.
inline constexpr int kUsageExitStatus = 2;

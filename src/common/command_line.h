// What the four programs' command lines share: the help, version and quiet
// arguments, the one form of the version answer, the answer's writing, and
// the report and status of a command line that is not understood.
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

// --quiet or -q.
bool isQuietArgument(std::string_view argument);

// Writes the answer to --help or --version on standard output. False when
// it did not go out whole (a closed pipe, a full disk behind a
// redirection); then standard error says so, after "program: ".
bool answerOnStandardOutput(std::string_view program, const std::string& text);

// Says on standard error that a command line is not understood: "program:
// unknown option '-x'" (what: "option" or "argument"; control bytes of the
// argument in caret form), then the usage line.
void refuseCommandLine(std::string_view program, std::string_view what, const std::string& argument,
                       std::string_view usageLine);

// The exit status of every program whose command line cannot be read: it
// writes why and its usage on standard error and touches no file.
inline constexpr int kUsageExitStatus = 2;

// Names typed in capitals, corrected before they leave the board.
#pragma once

#include <string>
#include <string_view>

// Every character that starts the name or follows a blank in upper case,
// every other one in lower case; only a-z and A-Z change. Same length, same
// blanks.
std::string capitaliseName(std::string_view name);

// capitaliseName of the name, in its own place.
void capitaliseNameInPlace(std::string& name);

// The return-to-sender letter of RTS mode.
#pragma once

#include <string_view>

inline constexpr std::string_view kLetterFileName = "TARSIER.LTR";

// Writes TARSIER.LTR quoting the failed message, has msgform post it to the
// writer in the message base, waits for it, and deletes the letter file.
// msgform missing or failing is shown on the console, not a failure. Fails
// with 7 when msgform cannot be started for lack of memory, with 5 when it
// cannot be started for another reason, and with 53 when the letter file is
// gone before it is deleted.
void postReturnLetter();

// The return-to-sender letter of RTS mode. When a netmail is skipped because
// its destination address is unusable or its packet cannot be written, its
// writer gets a letter back through the board's own message base: Tarsier
// writes TARSIER.LTR quoting the message, starts msgform to post it, waits,
// and deletes the letter file.
#pragma once

#include <string>
#include <string_view>
#include <vector>

inline constexpr std::string_view kLetterFileName = "TARSIER.LTR";

// The bytes of TARSIER.LTR for the current message: eight CR LF lines, the
// last the message text as held (its own lines end with CR).
std::string returnLetterBytes();

// The arguments msgform is started with, the program name first. The
// writer's name is one argument however many blanks it holds; nothing goes
// through a shell.
std::vector<std::string> msgformArguments();

// Writes TARSIER.LTR (an existing one is emptied first) through the letter
// slot, starts msgform directly (found on PATH), waits for it, and deletes
// the letter file. msgform missing or failing is shown on the console, not
// a failure. Fails with 7 when msgform cannot be started for lack of memory,
// with 5 when it cannot be started for another reason, and with 53 when the
// letter file is gone before it is deleted.
void postReturnLetter();

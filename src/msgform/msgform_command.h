// The command line of msgform, which Tarsier starts in RTS mode to post a
// return-to-sender letter:
//   msgform /LTR:letter-file /MSG:message-base [/PRI] [/NET] /TO:name...
// Both programs take the switches from here.
#pragma once

#include <string_view>

namespace MsgformCommand {
inline constexpr std::string_view kProgram = "msgform";
inline constexpr std::string_view kLetterSwitch = "/LTR:";       // the letter file
inline constexpr std::string_view kMessageBaseSwitch = "/MSG:";  // the message base
inline constexpr std::string_view kPrivateSwitch = "/PRI";       // a private letter
inline constexpr std::string_view kNetmailSwitch = "/NET";       // a letter about netmail
inline constexpr std::string_view kToSwitch = "/TO:";            // the addressee, to the end of the line
}  // namespace MsgformCommand

// One message as a FidoNet type-2 packed message, and its line in the
// activity log. Its control lines are control_lines.h's.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

extern int16_t messageAttribute;  // setMessageAttribute: 1 private, else 0

// Sets messageAttribute: 1 (private) when messageHeader.status is "*", else 0.
void setMessageAttribute();

// The packed message bytes for the current message with messageText already
// holding its control lines: the fixed fields, the date string, the names,
// netmailSubject(), the text, the tear line, then the zero byte that ends the text
// and the two zero bytes of the packet terminator. Built into one buffer
// that each message reuses: the bytes stay valid until the next call.
const std::string& packedMessageBytes();

// The packed bytes of an echomail's copy, the current message's (its
// names, time and date, originAddress and destinationAddress): attribute
// 0, the subject given, messageText (its AREA line and control lines in
// front), the tear line and CR, then the trailer (its origin, SEEN-BY and
// PATH lines), the zero byte that ends the text and the packet
// terminator. Reused as above.
const std::string& packedEchomailBytes(std::string_view subject, std::string_view trailer);

// The activity log line of an exported message; routed mail ends with
// " via " and the node whose packet took it. Reused as above.
const std::string& exportLogLine();

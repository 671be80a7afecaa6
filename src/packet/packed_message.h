// One message as a FidoNet type-2 packed message, and its line in the
// activity log. Its control lines are control_lines.h's.
#pragma once

#include <cstdint>
#include <string>

extern int16_t messageAttribute;  // setMessageAttribute: 1 private, else 0

// Sets messageAttribute: 1 (private) when messageHeader.status is "*", else 0.
void setMessageAttribute();

// The packed message bytes for the current message with messageText already
// holding its control lines: the fixed fields, the date string, the names,
// "Netmail", the text, the tear line, then the zero byte that ends the text
// and the two zero bytes of the packet terminator. Built into one buffer
// that each message reuses: the bytes stay valid until the next call.
const std::string& packedMessageBytes();

// The activity log line of an exported message; routed mail ends with
// " via " and the node whose packet took it. Reused as above.
const std::string& exportLogLine();

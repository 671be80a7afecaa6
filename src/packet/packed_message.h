// One message as a FidoNet type-2 packed message, its control lines and
// its line in the activity log.
#pragma once

#include <cstdint>
#include <string>

extern int16_t messageAttribute;  // setMessageAttribute: 1 private, else 0

// Sets messageAttribute: 1 (private) when messageHeader.status is "*", else 0.
void setMessageAttribute();

// The control-line block: MSGID (given), then INTL, FMPT and TOPT where they
// apply, each line byte 1 ... CR. Routed mail always carries INTL, written
// from the parsed addresses, since the uplink's tosser forwards it by that
// line; other mail carries it between zones or with INTL 1, as written.
std::string buildControlLines(std::string msgidLine);

// The lines after the MSGID line in that block, appended to out.
void appendControlLines(std::string& out);

// The packed message bytes for the current message with messageText already
// holding its control lines: the fixed fields, the date string, the names,
// "Netmail", the text, the tear line, then the zero byte that ends the text
// and the two zero bytes of the packet terminator. Built into one buffer
// that each message reuses: the bytes stay valid until the next call.
const std::string& packedMessageBytes();

// The activity log line of an exported message; routed mail ends with
// " via " and the node whose packet took it. Reused as above.
const std::string& exportLogLine();

// The sysop's view of a packet: its header, each message and a verdict, as
// lines of text that are safe on any terminal.
#pragma once

#include <ostream>
#include <string>
#include <string_view>

#include "pktformat/packet_reader.h"

// The bytes made visible: printable ASCII as it is, a control byte in caret
// form (01h as ^A, 7Fh as ^?), a byte from 80h up as its code page 437 glyph
// in UTF-8. The result holds no control byte.
std::string visibleText(std::string_view bytes);

// Writes the report of one packet file: a "==> name <==" line, the header,
// the messages in file order, and a last line starting with "Verdict: ".
void writePacketReport(std::ostream& out, const std::string& name, const PacketView& packet);

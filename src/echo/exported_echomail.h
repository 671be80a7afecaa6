// What each link of each echo area has been sent: TARSIER.ECH in the board
// directory, the high-water marks of the echomail export.
//
//   TARSIER.ECH ::= { tag " " link " " number CR LF }
//   tag    ::= an area's echo tag, as echo_areas.h keeps it
//   link   ::= zone:net/node
//   number ::= decimal: the highest message number of the area's conference
//              that is on disk in a packet to the link
//
// A conference's messages are numbered upwards by the board, so a message
// above its link's mark is one the link has not been sent. The marks move
// only with the export batch (export_batch.h): they are written, in full,
// as TARSIER.ECH.NEW and put on disk; then TARSIER.ECH is removed and the
// new file renamed to its name, all before the batch ends in its journal.
// A run finds its marks in TARSIER.ECH, or, when a stopped save left only
// TARSIER.ECH.NEW, there; a TARSIER.ECH.NEW beside TARSIER.ECH is a save
// that did not finish, which the unfinished batch's recovery makes again.
// A line that does not read is passed over.
#pragma once

#include <string>
#include <string_view>

#include "address/fido_address.h"

inline constexpr std::string_view kExportedEchomailName = "TARSIER.ECH";

// The link's mark in the area; -1 when TARSIER.ECH holds none. Reads the
// file on first use in the run; fails as the file system does.
int lastSentTo(std::string_view tag, const FidoAddress& link);

// Raises the link's mark in the area to number (never lowers it).
void noteSentTo(std::string_view tag, const FidoAddress& link, int number);

// Writes the marks when one has changed since they were read or written;
// fails as the file system does, leaving TARSIER.ECH as it was.
void saveSentMarks();

// Back to nothing read (a new run in the same process).
void forgetSentMarks();

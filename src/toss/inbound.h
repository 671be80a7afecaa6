// The mailer's inbound directory as the toss sees it: packets (*.pkt, any
// case) and netmail bundles (ZIP archives named after the day of the week:
// *.su0 .. *.sa9, *.mo? .. *.fr?, the last character a digit or a letter).
// Everything else there is the mailer's business and is not touched.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "toss/toss_state.h"

// The kind of inbound file a name gives, or nothing.
bool isPacketName(std::string_view name);
bool isBundleName(std::string_view name);

// The packets and bundles in settings.inbound, in the order of their
// names, into tossState.items. Fails with 76 when the directory is missing.
void listInbound();

// The path of an inbound file.
std::string inboundPath(std::string_view name);

// The report of a file kept or left alone in the inbound, on the console
// and in the log; counted in tossState.kept, and the first one's report is
// the toss's reason on standard error.
void reportKept(const std::string& line);

// The suffix of a packet kept because it holds echomail.
inline constexpr std::string_view kEchomailSuffix = ".echo";

// Keeps the file at fromPath in the inbound as name with suffix (".bad",
// ".held", ".echo"), or with suffix and ".2", ".3", ... when that is taken. Returns
// the name it got. Fails as the rename fails.
std::string keepInInbound(const std::string& fromPath, const std::string& name, std::string_view suffix);

// Keeps a packet taken out of a bundle as keepInInbound does, unless a
// file under one of those names holds the same bytes: the packet was kept
// by a run that stopped before the bundle went, and the copy is removed.
// So a bundle tossed again keeps each of its packets once. Returns the
// name it is kept under. Fails as the file system fails.
std::string keepOnceInInbound(const std::string& fromPath, const std::string& name, std::string_view suffix);

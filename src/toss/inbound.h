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

// Keeps the file at fromPath in the inbound as name with suffix (".bad",
// ".held"), or with suffix and ".2", ".3", ... when that is taken. Returns
// the name it got. Fails as the rename fails.
std::string keepInInbound(const std::string& fromPath, const std::string& name, std::string_view suffix);

// What the outbound holds after a run, as a mailer would find it: every file
// with a packet's name read to its end by the packet viewer, and the
// messages of the valid packets found by the tag line in their text.
#pragma once

#include <map>
#include <string>
#include <vector>

// The line by which a test message is found again in a packet.
std::string tagLine(const std::string& tag);

struct OutboundFindings {
  int packets = 0;                    // files with a packet's name
  std::vector<std::string> damaged;   // "OUT/00EA0006.OUT: what is wrong", one per damaged packet
  std::vector<std::string> strays;    // every other file: a name that no mailer sends
  std::vector<std::string> flags;     // busy flags (NNNNnnnn.bsy in any case) left in the outbound
  std::map<std::string, int> tags;    // tag -> complete messages of valid packets carrying it
};

// Reads the directory outbound and its zone directories (outbound.zzz). A
// packet is valid when the viewer reads it to its end without damage and it
// ends with three zero bytes.
OutboundFindings readOutbound(const std::string& outbound);

// Every file under the outbound and its zone directories with its bytes.
std::map<std::string, std::string> outboundSnapshot(const std::string& outbound);

// The tags of which findings hold fewer than atLeast or more than atMost
// copies, each with its count ("M3 x0").
std::vector<std::string> tagsOutside(const OutboundFindings& findings, const std::vector<std::string>& tags,
                                     int atLeast, int atMost);

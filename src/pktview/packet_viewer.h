// tarsier-pkt, the sysop's packet viewer: the whole program but for the
// process around it, so tests can run it in-process.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace PacketViewerStatus {
inline constexpr int kAllValid = 0;
inline constexpr int kDamaged = 1;     // some file is not a valid packet
inline constexpr int kUsageOrUnreadable = 2;  // bad command line, or a file that cannot be read
}  // namespace PacketViewerStatus

// Shows every packet file named in the arguments on out, the reasons for a
// file that cannot be read on err, and returns the exit status. A file that
// cannot be read does not stop the others from being shown.
int runPacketViewer(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);

// Bundles in the Windows build, which has no libarchive (Debian ships none
// for mingw-w64): a bundle is left alone in the inbound, untouched and
// reported, for the sysop to unpack (its packets, *.pkt, are tossed by the
// next run) or for the Linux build to toss.
#include "toss/bundle.h"

#include "common/program_state.h"
#include "toss/toss_state.h"

namespace {

constexpr std::string_view kNoArchives =
    "this build does not unpack bundles (no libarchive): unpack its packets into the inbound";

}  // namespace

void tossBundle(const std::string&) {
  tossState.outcome = PacketOutcome::kLeftAlone;
  tossState.damage = std::string(kNoArchives);
}

// Netmail bundles: ZIP archives of packets, as hubs send them. libarchive
// reads them (through the file abstraction); each packet in a bundle is
// taken out into a scratch file in the inbound and tossed like any packet.
#pragma once

#include <string>

// Tosses the bundle at path and sets tossState.outcome: kLeftAlone (not a
// ZIP archive: nothing read, nothing touched), kDamaged (the archive breaks
// off: the packets before the break are tossed), kHeld (it holds something
// that is not a packet), else kTossed. A packet of the bundle that is
// damaged or holds netmail for another address is kept beside it in the
// inbound as <packet>.bad or <packet>.held. Fails as the file system or the
// posting fails.
void tossBundle(const std::string& path);

// The scratch file a bundle's packet is taken out into.
std::string bundleScratchPath(const std::string& bundlePath);

// A name from inside an archive made safe as a file name in the inbound:
// its last path part, every byte but letters, digits, "." "_" "-" turned
// into "_"; "packet.pkt" when nothing is left.
std::string safeEntryName(std::string_view entryName);

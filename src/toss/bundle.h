// Netmail bundles: ZIP archives of packets, as hubs send them. libarchive
// reads them (through the file abstraction); each packet in a bundle is
// taken out into a scratch file in the inbound and tossed like any packet.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The most one bundle may unpack to without UNPACKLIMIT, in MiB.
inline constexpr int kDefaultUnpackLimitMiB = 16;

// UNPACKLIMIT (or the default) in bytes. It bounds the bundle's own size,
// the sizes its entries' headers give, and the bytes actually taken out of
// it, all of its entries together: the disk a bundle's packets take in the
// inbound (those tossed, removed one by one, and those kept) stays below
// it, and so does any one packet a bundle gives the toss.
int64_t unpackLimitBytes();

// Tosses the bundle at path and sets tossState.outcome: kLeftAlone (not a
// ZIP archive: nothing read, nothing touched), kTooBig (the bundle, or
// what its headers say it holds, is over the unpack limit: nothing taken
// out; or its entries, as taken out, go over it: the packets before are
// tossed), kDamaged (the archive breaks off: the packets before the break
// are tossed), kHeld (it holds something that is not a packet),
// kLeftForNextRun or kMessageFileFull (a caller came on, or a packet in it
// met a full message file: the bundle stays as it is), else kTossed. A
// packet of the bundle that is damaged, holds echomail of an area not
// carried or holds
// netmail for another address is kept beside it in the inbound as
// <packet>.bad, <packet>.echo or <packet>.held, once. Fails as the file
// system or the posting fails.
void tossBundle(const std::string& path);

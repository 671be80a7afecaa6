// The names the toss takes from the inbound, and the names it gives what it
// takes out of a bundle.
#include "toss/inbound.h"

#include <gtest/gtest.h>

#include "toss/bundle_names.h"

namespace {

TEST(Inbound, PacketAndBundleNames) {
  struct Case {
    const char* name;
    bool packet, bundle;
  };
  const Case cases[] = {
      {"0000FFFF.PKT", true, false}, {"abcd1234.pkt", true, false}, {"x.Pkt", true, false},
      {"x.pkt.bad", false, false},   {".pkt", false, false},        {"x.su0", false, true},
      {"X.SA9", false, true},        {"x.MoA", false, true},        {"x.frz", false, true},
      {"x.th", false, false},        {"x.tu!", false, false},       {"x.sun0", false, false},
      {"x.zip", false, false},       {"x.su0.tarsier-toss", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(isPacketName(c.name), c.packet) << c.name;
    EXPECT_EQ(isBundleName(c.name), c.bundle) << c.name;
  }
}

TEST(Inbound, NamesFromInsideABundleStayInTheInbound) {
  struct Case {
    const char* entry;
    const char* name;
  };
  const Case cases[] = {
      {"0000FFFF.PKT", "0000FFFF.PKT"}, {"dir/../2.PKT", "2.PKT"}, {"..", "packet.pkt"},
      {"/etc/passwd", "passwd"},        {"a b*c.pkt", "a_b_c.pkt"}, {"dos\\path\\x.pkt", "x.pkt"},
      {"", "packet.pkt"},
  };
  for (const Case& c : cases) EXPECT_EQ(safeEntryName(c.entry), c.name) << c.entry;
}

}  // namespace

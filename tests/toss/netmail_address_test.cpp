// The addresses of an inbound netmail: zones from INTL or the packet
// header, points from FMPT and TOPT.
#include "toss/netmail_address.h"

#include <gtest/gtest.h>

namespace {

TEST(NetmailAddress, ZonesAndPoints) {
  const PackedRoute route{0, 0, 234, 10, 234, 5};
  const PackedRoute zoned{3, 4, 234, 10, 234, 5};
  struct Case {
    const char* what;
    PackedRoute route;
    NetmailControl control;
    FidoAddress sender, destination;
  };
  const Case cases[] = {
      {"no zones anywhere: the main zone", route, {}, {1, 234, 10, 0}, {1, 234, 5, 0}},
      {"the packet header's zones", zoned, {}, {3, 234, 10, 0}, {4, 234, 5, 0}},
      {"INTL wins over the header", zoned, {"", "2:280/1 1:234/10", "", "", "", ""}, {1, 234, 10, 0}, {2, 280, 1, 0}},
      {"FMPT and TOPT", route, {"", "", "7", "12", "", ""}, {1, 234, 10, 7}, {1, 234, 5, 12}},
      {"an INTL that does not read is passed over", zoned, {"", "2:280/1", "", "", "", ""}, {3, 234, 10, 0}, {4, 234, 5, 0}},
      {"INTL parts are 16-bit words", route, {"", "1:40000/1 1:65535/10", "", "", "", ""}, {1, 65535, 10, 0}, {1, 40000, 1, 0}},
      {"an INTL with zone 0 is passed over", zoned, {"", "0:280/1 0:234/10", "", "", "", ""}, {3, 234, 10, 0}, {4, 234, 5, 0}},
  };
  for (const Case& c : cases) {
    NetmailAddresses got = netmailAddresses(c.route, c.control, 1);
    EXPECT_EQ(got.sender, c.sender) << c.what;
    EXPECT_EQ(got.destination, c.destination) << c.what;
  }
}

}  // namespace

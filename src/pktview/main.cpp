// tarsier-pkt: shows FidoNet type-2 packets for the sysop; everything it
// does is in runPacketViewer.
#include <iostream>
#include <string>
#include <vector>

#include "pktview/packet_viewer.h"

int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv + 1, argv + argc);
  return runPacketViewer(arguments, std::cout, std::cerr);
}

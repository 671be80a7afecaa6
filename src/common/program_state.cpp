#include "common/program_state.h"

Settings settings;
RunState runState;
MessageHeader messageHeader;
std::string messageText;
std::string originAddressText;
FidoAddress originAddress;
FidoAddress destinationAddress;
HexPairs destinationHexPairs;
PacketTypePair packetTypePair;
MessageDate messageDate;
int16_t messageAttribute = 0;
std::string modeText;
FileSlots fileSlots;
std::map<std::string, DirectoryIndex> directoryIndexes;
std::map<std::string, int64_t> packetLengths;

bool rtsMode() { return modeText == "RTS"; }

void resetProgramState() {
  settings = {};
  runState = {};
  messageHeader = {};
  messageText.clear();
  originAddressText.clear();
  originAddress = {};
  destinationAddress = {};
  destinationHexPairs = {};
  packetTypePair = {};
  messageDate = {};
  messageAttribute = 0;
  modeText.clear();
  fileSlots = {};
  directoryIndexes.clear();
  packetLengths.clear();
}

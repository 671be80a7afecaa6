#include "run/program_reset.h"

#include "address/subject_address.h"
#include "address/origin_choice.h"
#include "address/route_choice.h"
#include "common/program_state.h"
#include "config/configuration.h"
#include "packet/export_batch.h"
#include "packet/message_date.h"
#include "packet/packed_message.h"
#include "packet/packet_file.h"
#include "scan/header_scan.h"
#include "scan/message_base.h"
#include "scan/message_text.h"

void resetProgramState() {
  settings = {};
  routes.clear();
  packetPasswords.clear();
  packetAddress = {};
  packetHexPairs = {};
  packetOriginAddress = {};
  packetRouted = false;
  runState = {};
  messageHeader = {};
  messageText.clear();
  originAddressText.clear();
  originAddress = {};
  destinationAddress = {};
  destinationHexPairs = {};
  messageDate = {};
  messageAttribute = 0;
  modeText.clear();
  fileSlots = {};
  exportBase.reset();
  directoryIndexes.clear();
  zoneDirectories.clear();
  nodePaths.clear();
  resetExportBatch();
}

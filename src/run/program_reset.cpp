#include "run/program_reset.h"

#include "address/address_reset.h"
#include "common/program_state.h"
#include "config/configuration.h"
#include "packet/packet_reset.h"
#include "scan/scan_reset.h"

void resetProgramState() {
  resetSettings();
  resetAddressRecords();
  resetRunRecords();
  resetScanRecords();
  resetPacketRecords();
}

#include "scan/scan_reset.h"

#include "scan/header_scan.h"
#include "scan/message_base.h"
#include "scan/message_text.h"

void resetScanRecords() {
  messageHeader = {};
  messageText.clear();
  exportBase.reset();
}

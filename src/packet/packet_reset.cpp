#include "packet/packet_reset.h"

#include "packet/export_batch.h"
#include "packet/message_date.h"
#include "packet/outbound_lookup.h"
#include "packet/packed_message.h"
#include "packet/packet_file.h"
#include "packet/reply_thread.h"

void resetPacketRecords() {
  messageDate = {};
  messageAttribute = 0;
  directoryIndexes.clear();
  zoneDirectories.clear();
  nodePaths.clear();
  resetExportBatch();
  forgetTossedMessages();
}

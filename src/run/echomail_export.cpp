#include "run/echomail_export.h"

#include <memory>
#include <vector>

#include "common/number.h"
#include "common/program_state.h"
#include "config/configuration.h"
#include "console/stop_request.h"
#include "echo/echo_areas.h"
#include "echo/exported_echomail.h"
#include "msgbase/message_file.h"
#include "packet/echomail_packet.h"
#include "packet/export_batch.h"
#include "packet/msgid_serials.h"
#include "packet/packet_file.h"
#include "packet/reply_thread.h"
#include "run/run_report.h"
#include "scan/conference_scan.h"
#include "scan/message_text.h"

namespace {

// One link of the area in this run: what its copies share, its mark as
// the run found it, and whether its busy flag was someone else's.
struct LinkInRun {
  EchomailLink echomail;
  int sentUpTo = 0;
  bool busy = false;
  std::string flag;
};

// The links' marks; a link without one starts at the conference's highest
// message number, written down at once so that a later run starts there too.
std::vector<LinkInRun> linksOf(const EchoArea& area, int highest) {
  std::vector<LinkInRun> links;
  for (const FidoAddress& link : area.links) {
    int mark = lastSentTo(area.tag, link);
    if (mark < 0) noteSentTo(area.tag, link, mark = highest);
    links.push_back({echomailLinkOf(area, link), mark, false, {}});
  }
  saveSentMarks();
  return links;
}

// The message goes to the links still waiting for it, each copy naming
// the tossed echomail it answers; a busy link's share is counted as left
// for the next run.
void sendToLinks(const EchoArea& area, const ConferenceMessage& message, const std::optional<RepliedMessage>& answered,
                 std::vector<LinkInRun>& links) {
  int64_t serial = 0;
  for (LinkInRun& link : links) {
    if (message.number <= link.sentUpTo) continue;
    if (!link.busy) {
      if (serial == 0) serial = uniqueSerial(timeSerial(message.header.time));
      if (writeEchomailPacket(area, message, link.echomail, serial, answered)) continue;
      link.busy = true;
      link.flag = destinationFlagPath();
    }
    noteNodeLeft(link.flag, link.echomail.addressText);
    runState.leftForNextRun = add16(runState.leftForNextRun, 1);
  }
}

bool wantedByALink(const ConferenceMessage& message, const std::vector<LinkInRun>& links) {
  for (const LinkInRun& link : links)
    if (message.number > link.sentUpTo) return true;
  return false;
}

// One area's conference, header after header. False when a signal asked
// the run to stop.
bool exportArea(const EchoArea& area) {
  std::unique_ptr<MessageFile> file = MessageFile::open(area.messageFile);
  ConferenceScan scan(*file);
  std::vector<LinkInRun> links = linksOf(area, scan.highestNumber());
  ConferenceMessage message;
  while (scan.next(message)) {
    if (stopSignal() != 0) {
      file->close();
      return false;
    }
    if (!wantedByALink(message, links) || !isPublicMessage(message.header)) continue;
    scan.readText(message);
    if (cameFromTheNetwork(message)) continue;
    sendToLinks(area, message, repliedEchomail(area, *file, message.header), links);
    messageText.clear();
    if (batchDue()) commitBatch();
  }
  file->close();
  return true;
}

}  // namespace

Outcome exportEchomail() {
  for (const EchoArea& area : readEchoAreas(settings))
    if (!exportArea(area)) return Outcome::kStopAsked;
  return Outcome::kDone;
}

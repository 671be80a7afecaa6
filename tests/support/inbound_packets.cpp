#include "support/inbound_packets.h"

#include <chrono>
#include <stdexcept>

#include "common/bytes.h"
#include "common/file_system.h"
#include "console/activity_log.h"
#include "console/console.h"
#include "toss/dupe_history.h"
#include "toss/toss_run.h"
#include "toss/toss_state.h"

namespace {

void word(std::string& out, int value) { putU16le(out, static_cast<uint16_t>(value)); }


std::string trimmed(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

}  // namespace

std::string packetHeaderBytes(const PacketPlan& plan) {
  std::string out;
  word(out, plan.origNode);
  word(out, plan.destNode);
  for (int part : {1993, 4, 7, 12, 34, 56, 0}) word(out, part);  // date (month from 0), time, baud
  word(out, 2);
  word(out, plan.origNet);
  word(out, plan.destNet);
  out += '\0';
  out += '\0';
  out += std::string(8, '\0');
  word(out, plan.origZone);
  word(out, plan.destZone);
  out += std::string(20, '\0');
  return out;
}

std::string packedMessageBytes(const PacketMessage& m) {
  std::string out;
  for (int value : {2, m.origNode, m.destNode, m.origNet, m.destNet, static_cast<int>(m.attribute), 0}) word(out, value);
  std::string date = m.dateTime.substr(0, 19);
  date.resize(20, '\0');
  out += date;
  out += m.toName + '\0' + m.fromName + '\0' + m.subject + '\0' + m.text + '\0';
  return out;
}

std::string packetBytes(const PacketPlan& plan) {
  std::string out = packetHeaderBytes(plan);
  for (const PacketMessage& message : plan.messages) out += packedMessageBytes(message);
  return out + std::string(2, '\0');
}

PacketMessage netmailTo(const std::string& toName, int serial, bool withMsgid) {
  PacketMessage message;
  message.toName = toName;
  message.subject = "Letter " + std::to_string(serial);
  char id[16];
  std::snprintf(id, sizeof id, "%08x", serial);
  message.text = std::string(withMsgid ? "\x01MSGID: 1:234/10 " + std::string(id) + "\r" : "") +
                 "This is letter " + std::to_string(serial) + ".\rBye.\r";
  return message;
}

PacketMessage echomailIn(const std::string& area, int serial) {
  PacketMessage message = netmailTo("All", serial);
  message.attribute = 0;
  message.text = "AREA:" + area + "\r" + message.text + "--- Uplink 1.0\r * Origin: The Uplink (1:234/10)\r" +
                 "SEEN-BY: 234/5 10\r\x01PATH: 234/10\r";
  return message;
}

void setUpTossBoard(const ScratchBoard& board, int lastRecord) {
  board.writeStandardConfig({"INBOUND IN", "AKA1 2:280/1"});
  board.makeDirectory(kTossInbound);
  BoardMessage welcome;
  welcome.fromName = "SYSOP";
  welcome.toName = "ALL";
  welcome.subject = "Welcome";
  MessageBaseBuilder().add(welcome).lastRecord(lastRecord).writeTo(kTossBase);
}

std::string conferenceFileOf(const std::string& tag) { return tag.substr(0, 7) + "M.DEF"; }

void setUpEchoTossBoard(const ScratchBoard& board, const std::vector<std::string>& tags, int lastRecord) {
  setUpTossBoard(board);
  std::vector<std::string> lines = {"INBOUND IN", "AKA1 2:280/1"};
  for (size_t i = 0; i < tags.size(); ++i) {
    lines.push_back("AREA" + std::to_string(i + 1) + " " + tags[i] + " " + conferenceFileOf(tags[i]) + " 1:234/10");
    MessageBaseBuilder().lastRecord(lastRecord).writeTo(conferenceFileOf(tags[i]));
  }
  board.writeStandardConfig(lines);
}

int runTossInProcess(FileSystem* fileSystem) {
  resetTossState();
  resetHistory();
  console.reset();
  activityLog.reset();
  setFileSystem(fileSystem);
  console.setPauseHandler([](int) {});
  activityLog.setClock([] { return std::chrono::system_clock::time_point(std::chrono::seconds(1700000000)); });
  int status = runToss({});
  setFileSystem(nullptr);
  return status;
}

std::vector<StoredBoardMessage> boardMessages(const std::string& base) {
  std::vector<StoredBoardMessage> messages;
  if (base.size() < 128) return messages;
  int first = std::atoi(base.substr(67, 7).c_str());
  int next = std::atoi(base.substr(74, 7).c_str());
  for (int record = first; record < next && static_cast<size_t>(record) * 128 <= base.size();) {
    std::string header = recordOf(base, record);
    int count = std::atoi(header.substr(116, 4).c_str());
    if (count < 1) break;
    StoredBoardMessage m;
    m.status = header.substr(0, 1);
    m.number = trimmed(header.substr(1, 4));
    m.fromName = trimmed(header.substr(5, 31));
    m.toName = trimmed(header.substr(36, 22));
    m.time = header.substr(58, 8);
    m.date = header.substr(67, 8);
    m.subject = trimmed(header.substr(75, 25));
    m.password = trimmed(header.substr(100, 15));
    m.activeFlag = header[115];
    std::string text = base.substr(static_cast<size_t>(record) * 128, static_cast<size_t>(count - 1) * 128);
    size_t start = 0;
    for (size_t end; (end = text.find('\xE3', start)) != std::string::npos; start = end + 1)
      m.lines.push_back(text.substr(start, end - start));
    messages.push_back(m);
    record += count;
  }
  return messages;
}

#include "echo_board.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "board_fields.h"

namespace fs = std::filesystem;

namespace {

constexpr int kRecordSize = 128;

// The checkpoint of a file of messages messages of two records each.
std::string checkpointRecord(int messages) {
  int next = 2 + 2 * messages;
  std::string record(kRecordSize, ' ');
  record.replace(0, 8, padded(blankAndNumber(messages), 8));
  record.replace(67, 6, padded(blankAndNumber(2), 6));
  record.replace(74, 7, padded(blankAndNumber(next), 7));
  record.replace(81, 7, padded(blankAndNumber(next), 7));
  record.replace(88, 7, padded(blankAndNumber(9999), 7));
  record.replace(126, 2, " 1");
  return record;
}

std::string headerRecord(int area, int index) {
  std::string subject = subjectOf(area, index);
  return boardHeaderRecord({' ', index + 1, writerOf(index), "ALL", "12:34:56", "05-07-93", subject, "", "2"});
}

std::string textRecord(int area, int index) {
  std::string text = "Echo message " + std::to_string(index + 1) + " of " + benchArea(area).tag +
                     ".\xE3" "It goes out to every link of the area.\xE3\xE3" "Regards\xE3";
  text.resize(kRecordSize, ' ');
  return text;
}

}  // namespace

std::string EchoLink::text() const {
  return std::to_string(zone) + ":" + std::to_string(net) + "/" + std::to_string(node);
}

EchoLink linkOf(int index) {
  if (index < 6) return {1, 234, static_cast<uint16_t>(10 * (index + 1))};
  return {1, static_cast<uint16_t>(100 + index), 1};
}

BenchArea benchArea(int index) {
  char tag[32];
  char file[32];
  std::snprintf(tag, sizeof tag, "BENCH.ECHO%03d", index + 1);
  std::snprintf(file, sizeof file, "E%03dM.DEF", index + 1);
  BenchArea area{tag, file, {}};
  for (int offset : {0, 3, 6})
    if (static_cast<int>(area.links.size()) < 1 + index % 3) area.links.push_back((index + offset) % kEchoLinks);
  return area;
}

int messagesInArea(int area, int messages) { return messages / kEchoAreas + (area < messages % kEchoAreas ? 1 : 0); }

std::string areaSettings() {
  std::string lines;
  for (int index = 0; index < kEchoAreas; ++index) {
    BenchArea area = benchArea(index);
    lines += "AREA";
    lines += std::to_string(index + 1) + " " + area.tag + " " + area.file;
    for (int link : area.links) lines += ' ' + linkOf(link).text();
    lines += "\r\n";
  }
  return lines + "ORIGIN " + kOriginText + "\r\n";
}

std::string marksFromTheStart() {
  std::string lines;
  for (int index = 0; index < kEchoAreas; ++index) {
    BenchArea area = benchArea(index);
    for (int link : area.links) lines += area.tag + " " + linkOf(link).text() + " 0\r\n";
  }
  return lines;
}

void writeConference(const fs::path& path, int area, int messages) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << checkpointRecord(messages);
  for (int index = 0; index < messages; ++index) out << headerRecord(area, index) << textRecord(area, index);
  out << std::string(kRecordSize, ' ');
  if (!out) {
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    std::exit(2);
  }
}

void writeEmptyMessageBase(const fs::path& path) { writeConference(path, 0, 0); }

void writeRoomyConference(const fs::path& path, int records) {
  std::string checkpoint = checkpointRecord(0);
  checkpoint.replace(81, 7, padded(blankAndNumber(records), 7));
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << checkpoint;
  for (int record = 2; record <= records; ++record) out << std::string(kRecordSize, ' ');
  if (!out) {
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    std::exit(2);
  }
}

std::string writerOf(int index) {
  static const char* const kWriters[] = {"JOHN CALLER", "mary q. public", "Fred Bloggs", "ANNE ONYMOUS"};
  return kWriters[index % 4];
}

std::string subjectOf(int area, int index) {
  return "Topic " + std::to_string(area + 1) + "." + std::to_string(index % 7 + 1);
}

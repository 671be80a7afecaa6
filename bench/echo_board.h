// The benchmarks' echomail board: 100 conferences of the board, each an
// echo area of TARSIER.CFG (AREA1 to AREA100) exchanged with one to three
// of ten links, as a busy board carries them.
//
//   area n (0 to 99)  tag BENCH.ECHOnnn, conference file EnnnM.DEF in
//                     MAINM.DEF's format, links linkOf(n % 10),
//                     linkOf((n + 3) % 10) and linkOf((n + 6) % 10), the
//                     first 1 + n % 3 of them
//   links             1:234/10 to 1:234/60 and 1:106/1 to 1:109/1
//
// The board is 1:234/5 with AKA1 2:345/6, its origin text kOriginText.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

inline constexpr int kEchoAreas = 100;
inline constexpr int kEchoLinks = 10;
inline constexpr const char* kBoardAddress = "1:234/5";
inline constexpr const char* kOriginText = "The Tarsier Benchmark Board, Springfield";

struct EchoLink {
  uint16_t zone, net, node;
  std::string text() const;  // zone:net/node
};

struct BenchArea {
  std::string tag;
  std::string file;
  std::vector<int> links;  // indexes into linkOf
};

EchoLink linkOf(int index);
BenchArea benchArea(int index);

// The area's share of a board's messages, spread as evenly as they go.
int messagesInArea(int area, int messages);

// The settings' lines that name the areas and the origin, each with CR LF.
std::string areaSettings();

// TARSIER.ECH with every area's every link at 0, so that an export sends
// each conference's every message.
std::string marksFromTheStart();

// A conference's message file with messages public messages (numbered 1
// up) that callers wrote to ALL, each of one text record, then one blank
// record; messages 0 gives a conference without messages.
void writeConference(const std::filesystem::path& path, int area, int messages);

// A message file holding its checkpoint alone, as MAINM.DEF of a board
// without netmail.
void writeEmptyMessageBase(const std::filesystem::path& path);

// A conference without messages and with room for them: its checkpoint,
// then blank records up to record records, the checkpoint's end.
void writeRoomyConference(const std::filesystem::path& path, int records);

// The caller's name of message index of a conference, as the board stores
// it, and the subject.
std::string writerOf(int index);
std::string subjectOf(int area, int index);

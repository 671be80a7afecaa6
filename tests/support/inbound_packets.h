// Inbound mail for the toss tests: type-2 packets written byte by byte from
// the packet format (not by Tarsier's own writer), ZIP bundles written with
// libarchive, a board set up for the toss, and an in-process toss run.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "support/board.h"

class FileSystem;

// packet  ::= header:58 message* 00 00
// header  ::= origNode destNode year month day hour minute second baud
//             02 00 origNet destNet productCode:1 serial:1 password:8
//             origZone destZone fill:20            (u16le words)
// message ::= 02 00 origNode destNode origNet destNet attribute cost
//             dateTime:20 toName NUL fromName NUL subject NUL text NUL
struct PacketMessage {
  int origNet = 234, origNode = 10, destNet = 234, destNode = 5;
  uint16_t attribute = 0x0001;  // private
  std::string dateTime = "07 May 93  12:34:56";
  std::string toName = "Jane Sysop";
  std::string fromName = "Peter Point";
  std::string subject = "Hello";
  std::string text = "\x01MSGID: 1:234/10 00000001\rHello Jane.\rSecond line.\r";
};

struct PacketPlan {
  int origZone = 1, origNet = 234, origNode = 10;
  int destZone = 1, destNet = 234, destNode = 5;
  std::vector<PacketMessage> messages;
};

std::string packedMessageBytes(const PacketMessage& message);
std::string packetHeaderBytes(const PacketPlan& plan);
// Header, messages, terminator.
std::string packetBytes(const PacketPlan& plan);

// A netmail from 1:234/10 to the board with a MSGID made of serial, and a
// text line naming the serial so each message can be found again.
PacketMessage netmailTo(const std::string& toName, int serial, bool withMsgid = true);

// An echomail of area (FTS-0004: the area line first, then the MSGID, the
// text, tear and origin lines, SEEN-BY and PATH), to All, from the uplink
// 1:234/10, with the serial in its MSGID and text as netmailTo has it.
PacketMessage echomailIn(const std::string& area, int serial);

// A ZIP archive (made with libarchive) of the named entries; not in the
// Windows build.
std::string zipBytes(const std::vector<std::pair<std::string, std::string>>& entries);
// A ZIP archive written byte by byte (deflated with zlib) of one entry
// whose headers say it unpacks to toldSize bytes, whatever it holds.
std::string zipTellingASize(const std::string& name, const std::string& data, uint32_t toldSize);
// A ustar archive of the same, for "another archive kind".
std::string tarBytes(const std::vector<std::pair<std::string, std::string>>& entries);

inline constexpr const char* kTossInbound = "IN";
inline constexpr const char* kTossBase = "MAINM.DEF";

// The standard board (1:234/5, AKA1 2:280/1) with INBOUND IN, the inbound
// directory made, and a message base of lastRecord records holding one
// public message.
void setUpTossBoard(const ScratchBoard& board, int lastRecord = 400);

// The standard toss board carrying an echo area for each tag: its AREAn
// line, linked with the uplink 1:234/10, and its conference's message file
// TAGM.DEF (the tag cut to seven characters, as the board names
// conferences), no message in it, of lastRecord records.
void setUpEchoTossBoard(const ScratchBoard& board, const std::vector<std::string>& tags, int lastRecord = 400);
// The conference message file of the tag on such a board.
std::string conferenceFileOf(const std::string& tag);

// Runs tarsier-toss in the current directory, in this process: state
// reset, pauses instant, the log's clock fixed. A file system given is in
// place for the run.
int runTossInProcess(FileSystem* fileSystem = nullptr);

// A posted message as the board stores it: header fields and text lines.
struct StoredBoardMessage {
  std::string status, number, fromName, toName, time, date, subject, password;
  char activeFlag = 0;
  std::vector<std::string> lines;
};

// The messages of a message base file, walked from the checkpoint's first
// message record to its next available record.
std::vector<StoredBoardMessage> boardMessages(const std::string& base);

// The packet viewer: the sysop's report of a packet and the exit status.
#include "pktview/packet_report.h"

#include <gtest/gtest.h>

#include "common/version.h"
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "common/failure.h"
#include "common/file_system.h"
#include "pktformat/packet_reader.h"
#include "pktview/packet_viewer.h"
#include "support/board.h"
#include "support/faulty_file_system.h"
#include "support/literal_packet.h"
#include "support/tools.h"

namespace {

TEST(VisibleText, NoControlByteReachesTheTerminal) {
  const struct {
    std::string bytes;
    std::string shown;
  } cases[] = {
      {"plain text ~", "plain text ~"},
      {"\x01MSGID", "^AMSGID"},
      {"\x1B[2J", "^[[2J"},
      {"a\0b"s, "a^@b"},
      {"\x7F", "^?"},
      {"\n\r\t", "^J^M^I"},
      {"Gr\x81\xE1", "Gr\u00FC\u00DF"},
      {"\x9B" "1m", "\u00A21m"},  // a C1 control introducer in some terminals
  };
  for (const auto& c : cases) EXPECT_EQ(visibleText(c.bytes), c.shown);
}

TEST(PacketReport, WholeReportOfALiteralPacket) {
  std::ostringstream out;
  writePacketReport(out, "OUT/0118\x01.OUT", readPacket(kPacket));
  EXPECT_EQ(out.str(),
            "==> OUT/0118^A.OUT <==\n"
            "Packet header\n"
            "  Origin:       1:234/5\n"
            "  Destination:  2:280/1\n"
            "  Date:         1993-04-07 14:22:09\n"
            "  Packet type:  2\n"
            "  Product code: 1Ah, serial 03h\n"
            "  Password:     present\n"
            "Message 1 at offset 58\n"
            "  Origin:       234/5\n"
            "  Destination:  280/1\n"
            "  Attributes:   0003h Private Crash\n"
            "  Cost:         10\n"
            "  Date:         07 May 93  14:22:09\n"
            "  To:           Jane Sysop\n"
            "  From:         John Caller\n"
            "  Subject:      Meeting\n"
            "  Kludges:      ^AINTL 2:280/1 1:234/5\n"
            "                ^AMSGID: 1:234/5 2c4a1b00\n"
            "  Text:         Hello there.\n"
            "                \n"
            "                Gr\u00FC\u00DF Gott\n"
            "                ---Tester 1.0\n"
            "Message 2 at offset " + std::to_string(kMessage2Offset) + "\n"
            "  Origin:       234/5\n"
            "  Destination:  280/1\n"
            "  Attributes:   0000h (none)\n"
            "  Date:         08 May 93  09:00:00\n"
            "  To:           Bob\n"
            "  From:         Al\n"
            "  Subject:      \n"
            "  Kludges:      (none)\n"
            "  Text:         No kludges here\n"
            "Verdict: OK, 2 messages in " + std::to_string(kPacket.size()) + " bytes\n");
}

TEST(PacketReport, CutMessageShowsWhatItHas) {
  std::ostringstream out;
  writePacketReport(out, "CUT.PKT", readPacket(kPacket.substr(0, kMessage2Offset + 38)));
  std::string report = out.str();
  EXPECT_NE(report.find("Message 2 at offset " + std::to_string(kMessage2Offset) + " (cut short)\n"
                        "  Origin:       234/5\n"
                        "  Destination:  280/1\n"
                        "  Attributes:   0000h (none)\n"
                        "  Date:         08 May 93  09:00:00\n"
                        "  To:           Bob\n"
                        "  From:          <cut off>\n"
                        "Verdict: DAMAGED: message 2 at offset " + std::to_string(kMessage2Offset) +
                        " is truncated in its from-name"),
            std::string::npos)
      << report;
}

struct StatusCase {
  const char* name;
  std::vector<std::string> arguments;
  int status;
};

TEST(PacketViewer, ExitStatus) {
  ScratchBoard board;
  board.writeFile("GOOD.PKT", kPacket);
  board.writeFile("CUT.PKT", kPacket.substr(0, 100));
  board.makeDirectory("SUBDIR");
  const StatusCase cases[] = {
      {"one valid packet", {"GOOD.PKT"}, 0},
      {"valid packets", {"GOOD.PKT", "GOOD.PKT"}, 0},
      {"a damaged packet among valid ones", {"GOOD.PKT", "CUT.PKT", "GOOD.PKT"}, 1},
      {"a missing file", {"GOOD.PKT", "MISSING.PKT"}, 2},
      {"a missing file beats damage", {"CUT.PKT", "MISSING.PKT"}, 2},
      {"a directory", {"SUBDIR"}, 2},
      {"no file named", {}, 2},
      {"an unknown option", {"-x", "GOOD.PKT"}, 2},
      {"a file after --", {"--", "GOOD.PKT"}, 0},
      {"help", {"--help"}, 0},
#ifdef _WIN32
      {"Windows help", {"/?"}, 0},
#else
      {"/? is a file's name", {"/?"}, 2},
#endif
  };
  for (const StatusCase& c : cases) {
    std::ostringstream out, err;
    EXPECT_EQ(runPacketViewer(c.arguments, out, err), c.status) << c.name << "\n" << err.str();
  }

  std::ostringstream version, help, none;
  EXPECT_EQ(runPacketViewer({"--version"}, version, none), 0);
  EXPECT_EQ(version.str(), "tarsier-pkt " TARSIER_VERSION "\n");
  EXPECT_EQ(runPacketViewer({"--help"}, help, none), 0);
  EXPECT_NE(help.str().find("Exit status: 0"), std::string::npos) << help.str();

  std::ostringstream out, err;
  runPacketViewer({"CUT.PKT", "MISSING.PKT", "GOOD.PKT"}, out, err);
  EXPECT_EQ(err.str(), "tarsier-pkt: MISSING.PKT: no such file\n");
  EXPECT_NE(out.str().find("==> CUT.PKT <==\n"), std::string::npos);
  EXPECT_NE(out.str().find("\n\n==> GOOD.PKT <==\n"), std::string::npos) << "the file after the missing one is shown";
  EXPECT_NE(out.str().find("Verdict: DAMAGED: "), std::string::npos);
}

// A packet whose read fails (a bad sector) is unreadable, not damaged: status
// 2, the reason on standard error, and the other files still shown.
TEST(PacketViewer, ReadFailureIsUnreadable) {
  ScratchBoard board;
  board.writeFile("BAD.PKT", kPacket);
  board.writeFile("GOOD.PKT", kPacket);
  FaultyFileSystem faulty({.failAt = 1, .platformError = EIO, .pathContains = "BAD.PKT",
                           .counts = [](FileOperation op) { return op == FileOperation::kRead; }});
  ScopedFileSystem scope(faulty);
  std::ostringstream out, err;
  EXPECT_EQ(runPacketViewer({"BAD.PKT", "GOOD.PKT"}, out, err), 2);
  EXPECT_TRUE(faulty.injected());
  EXPECT_EQ(err.str().rfind("tarsier-pkt: BAD.PKT: cannot be read (error 57: ", 0), 0u) << err.str();
  EXPECT_EQ(out.str().find("BAD.PKT"), std::string::npos);
  EXPECT_NE(out.str().find("==> GOOD.PKT <==\n"), std::string::npos);
}

// The installed program itself: its exit status reaches the shell.
TEST(PacketViewer, BinaryExitStatus) {
  ScratchBoard board;
  board.writeFile("GOOD.PKT", kPacket);
  board.writeFile("BAD.PKT", kPacket + "X");
  auto run = [](std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), TARSIER_PKT_BINARY);
    return runTool(arguments);
  };
  EXPECT_EQ(run({"GOOD.PKT"}), 0);
  EXPECT_EQ(run({"GOOD.PKT", "BAD.PKT"}), 1);
  EXPECT_EQ(run({"GOOD.PKT", "NONE.PKT"}), 2);
  EXPECT_EQ(run({}), 2);
}

}  // namespace

// The control lines of an exported netmail: the MSGID line and its serial,
// the INTL, FMPT, TOPT and CHRS lines, and their order in the block.
#include "packet/control_lines.h"

#include <gtest/gtest.h>

#include <string>

#include "address/origin_choice.h"
#include "common/program_state.h"
#include "config/configuration.h"
#include "packet/message_setup.h"
#include "run/program_reset.h"
#include "scan/header_scan.h"
#include "support/board.h"

namespace {

struct ControlCase {
  const char* name;
  std::string origin;
  std::string destination;
  int16_t intl;
  std::string lines;  // INTL, FMPT and TOPT
};

const ControlCase kControlCases[] = {
    {"same zone: MSGID only", "2:280/1", "2:280/7", 0, ""},
    {"other zone: INTL", "1:280/1", "2:280/7", 0, "\x01INTL 2:280/7 1:280/1\r"},
    {"INTL 1 forces INTL", "1:280/1", "1:280/7", 1, "\x01INTL 1:280/7 1:280/1\r"},
    {"INTL other than 1 does not", "1:280/1", "1:280/7", 2, ""},
    {"points: FMPT, TOPT", "1:280/1.5", "1:280/7.3", 0, "\x01" "FMPT 5\r\x01TOPT 3\r"},
    {"points with INTL 1", "1:280/1.5", "1:280/7.3", 1, "\x01INTL 1:280/7 1:280/1\r\x01" "FMPT 5\r\x01TOPT 3\r"},
    {"origin point only", "2:280/1.12", "2:280/7", 0, "\x01" "FMPT 12\r"},
    {"destination point only, other zone", "1:280/1", "2:280/7.300", 0, "\x01INTL 2:280/7 1:280/1\r\x01TOPT 300\r"},
    {"text after the address kept", "1:280/1", "2:280/7 John", 0, "\x01INTL 2:280/7 John 1:280/1\r"},
    {"domain after a point cut", "1:280/1", "2:280/7.1@fidonet", 0, "\x01INTL 2:280/7 1:280/1\r\x01TOPT 1\r"},
    {"domain without a point kept", "1:280/1", "2:280/7@fidonet", 0, "\x01INTL 2:280/7@fidonet 1:280/1\r"},
    {"leading blank of the origin kept", " 1:280/1", "2:280/7", 0, "\x01INTL 2:280/7  1:280/1\r"},
    {"zone 02 is zone 2", "02:280/1", "2:280/7", 0, ""},
};

TEST(AddressingLines, Table) {
  for (const ControlCase& c : kControlCases) {
    SCOPED_TRACE(c.name);
    setUpBoardSettings();
    settings.intl = c.intl;
    TestMessage message;
    message.origin = c.origin;
    message.destination = c.destination;
    setUpMessage(message);
    EXPECT_EQ(addressingLines(), c.lines);
  }
}

// Each case as the first MSGID of a run on a board without TARSIER.MID.
class FirstMsgid : public ::testing::Test {
 protected:
  std::string firstLine(const std::string& origin, const std::string& date, const std::string& time) {
    ScratchBoard board;
    resetProgramState();
    originAddressText = origin;
    messageHeader.date = date;
    messageHeader.time = time;
    return msgidLine();
  }
};

TEST_F(FirstMsgid, DatePlaysNoPart) {
  std::string line = firstLine("1:280/1", "12-31-93", "09:05   ");
  EXPECT_EQ(line, "\x01MSGID: 1:280/1 368C8FBC\r");
  EXPECT_EQ(firstLine("1:280/1", "01-01-94", "09:05   "), line);
  EXPECT_EQ(firstLine("1:280/1", "        ", "09:05   "), line);
}

TEST_F(FirstMsgid, OriginTextAsHeldWithItsPoint) {
  EXPECT_EQ(firstLine("2:280/1.3", "05-07-93", "00:00:00"), "\x01MSGID: 2:280/1.3 368C1000\r");
}

// The whole block: MSGID first, then INTL, FMPT, TOPT and CHRS, one serial
// taken.
TEST(ControlLines, InTheirOrder) {
  ScratchBoard board;
  setUpBoardSettings();
  TestMessage message;
  message.origin = "1:280/1.5";
  message.destination = "2:280/7.3";
  message.time = "09:05   ";
  setUpMessage(message);
  std::string block = "kept ";
  appendControlLines(block);
  EXPECT_EQ(block, "kept \x01MSGID: 1:280/1.5 368C8FBC\r\x01INTL 2:280/7 1:280/1\r\x01" "FMPT 5\r\x01TOPT 3\r"
                   "\x01" "CHRS: CP437 2\r");
  EXPECT_EQ(runState.nextSerial, 0x368C8FBD);
}

}  // namespace

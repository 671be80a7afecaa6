// msgform's letters as the exporter finds them: read back with Tarsier's own
// record layer, and exported by a whole run.
#include <gtest/gtest.h>

#include <string>

#include "common/program_state.h"
#include "config/configuration.h"
#include "msgform/msgform_fixture.h"
#include "run/program_reset.h"
#include "scan/header_scan.h"
#include "scan/message_base.h"
#include "scan/message_text.h"
#include "support/board.h"
#include "support/export_run.h"

namespace {

using std::string_literals::operator""s;

class MsgformExportTest : public MsgformTest {
 protected:
  MsgformExportTest() { resetProgramState(); }
  ~MsgformExportTest() override { resetProgramState(); }
};

TEST_F(MsgformExportTest, TarsiersRecordLayerReadsAPostedLetterAsTheBoardsMessage) {
  postLetter(parseMsgformArguments({"/LTR:LETTER.TXT", "/MSG:MAINM.DEF", "/PRI", "/NET", "/TO:Jane", "Sysop"}), kPostedAt);
  settings.msgBase = kBase;
  openMessageBase();
  readHeader(kSampleNextRecord);
  EXPECT_EQ(messageHeader.number, "2   ");
  EXPECT_EQ(messageHeader.fromName, "JOHN CALLER");
  EXPECT_EQ(messageHeader.toName, "JANE SYSOP");
  EXPECT_TRUE(isNetmail());
  EXPECT_FALSE(isExported());
  runState.currentRecord = kSampleNextRecord;
  runState.recordsLeft = 2;
  readMessageText();
  EXPECT_EQ(messageText, "Hello there.\rSecond line.\r" + std::string(102, ' ') + "\r");
}

// A netmail posted by msgform is exported by Tarsier like any other.
TEST_F(MsgformExportTest, TarsierExportsANetmailThatMsgformPosted) {
  board.writeStandardConfig();
  EXPECT_EQ(run({"/LTR:LETTER.TXT", "/MSG:MAINM.DEF", "/TO:Jane", "Sysop"}), 0) << errors;
  EXPECT_EQ(runInProcess(), 0);
  std::string packet = board.readFile("OUT/00EA0006.OUT");
  ASSERT_FALSE(packet.empty());
  EXPECT_NE(packet.find("Jane Sysop\0John Caller\0"s), std::string::npos);
  EXPECT_NE(packet.find("Hello there.\rSecond line.\r"), std::string::npos);
  EXPECT_TRUE(packet.ends_with("\0\0\0"s));
  EXPECT_EQ(recordOf(base(), 12)[63], '.');  // marked as exported
  EXPECT_EQ(recordOf(base(), 3), recordOf(original, 3));
}

}  // namespace

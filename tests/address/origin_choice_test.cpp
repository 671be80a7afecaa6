// Which of the board's addresses a message leaves from: AKA1 by the value
// of its zone, AKA2-AKA9 by the text of their zone, the first empty one
// ending the search.
#include "address/origin_choice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "address/subject_address.h"
#include "common/error_number.h"
#include "common/failure.h"
#include "common/program_state.h"
#include "common/version.h"
#include "config/configuration.h"
#include "scan/header_scan.h"
#include "run/exit_status.h"
#include "run/program_reset.h"
#include "support/board.h"
#include "support/export_run.h"

namespace {

constexpr const char* kMainAddress = "1:234/5";

struct ChoiceCase {
  const char* name;
  std::vector<std::string> akas;  // AKA1 first; the rest empty
  std::string destination;
  std::string origin;             // the origin address text afterwards
};

const ChoiceCase kChoiceCases[] = {
    {"AKA1 in the zone", {"2:280/1"}, "2:280/5", "2:280/1"},
    {"AKA1 by value: 02 is zone 2", {"02:280/1"}, "2:99/9", "02:280/1"},
    {"AKA1 by value: destination with a leading blank", {"2:280/1"}, " 2:99/9", "2:280/1"},
    {"AKA2 by text", {"3:10/1", "2:280/1"}, "2:99/9", "2:280/1"},
    {"AKA2 by text: 02 is not 2", {"3:10/1", "02:280/1"}, "2:99/9", kMainAddress},
    {"AKA2 by text: a leading blank differs", {"3:10/1", " 2:280/1"}, "2:99/9", kMainAddress},
    {"empty AKA2 ends the search", {"3:10/1", "", "2:280/1"}, "2:99/9", kMainAddress},
    {"the first match wins", {"3:10/1", "2:280/1", "2:280/2"}, "2:99/9", "2:280/1"},
    {"AKA1 wins over a later one", {"2:280/1", "2:280/2"}, "2:99/9", "2:280/1"},
    {"an AKA with a point", {"2:280/1.3"}, "2:99/9", "2:280/1.3"},
    {"AKA9 is the last tried",
     {"3:1/1", "4:1/1", "5:1/1", "6:1/1", "7:1/1", "8:1/1", "9:1/1", "10:1/1", "2:1/1"},
     "2:99/9",
     "2:1/1"},
    {"no AKA in the zone", {"3:1/1", "4:1/1", "5:1/1", "6:1/1", "7:1/1", "8:1/1", "9:1/1", "10:1/1", "11:1/1"},
     "2:99/9", kMainAddress},
    {"a bad AKA after the match is not looked at", {"3:10/1", "2:280/1", "bogus"}, "2:99/9", "2:280/1"},
};

// The settings and header of one message, the origin reset to ADDRESS as
// the export loop does.
void setUpMessage(const std::vector<std::string>& akas, const std::string& destination) {
  resetProgramState();
  settings.address = kMainAddress;
  std::copy(akas.begin(), akas.end(), settings.aka.begin());
  messageHeader.subject = destination;
  messageHeader.subject.resize(25, ' ');
  originAddressText = settings.address;
}

TEST(ChooseOriginAddress, Table) {
  for (const ChoiceCase& c : kChoiceCases) {
    SCOPED_TRACE(c.name);
    setUpMessage(c.akas, c.destination);
    chooseOriginAddress();
    EXPECT_EQ(originAddressText, c.origin);
  }
}

TEST(ChooseOriginAddress, PointOfTheChosenAkaReachesTheOriginAddress) {
  setUpMessage({"2:280/1.3"}, "2:99/9");
  chooseOriginAddress();
  FidoAddress origin = parseAddress(originAddressText).address;
  EXPECT_EQ(origin.zone, 2);
  EXPECT_EQ(origin.node, 1);
  EXPECT_EQ(origin.point, 3);
}

TEST(ChooseOriginAddress, AkaWithoutColonIsIllegalFunctionCall) {
  const struct {
    const char* name;
    std::vector<std::string> akas;
  } kCases[] = {
      {"no AKA at all", {}},
      {"AKA1 without a colon", {"2-280/1"}},
      {"AKA2 reached without a colon", {"3:10/1", "2-280/1"}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    setUpMessage(c.akas, "2:99/9");
    try {
      chooseOriginAddress();
      ADD_FAILURE() << "no failure";
    } catch (const Failure& failure) {
      EXPECT_EQ(failure.errorNumber, ErrorNumber::kIllegalFunctionCall);
    }
    EXPECT_EQ(originAddressText, kMainAddress);
  }
}

// The whole run: the choice is made only for another zone, and is made
// afresh for every message.
class OriginChoiceRun : public ::testing::Test {
 protected:
  std::vector<std::string> logLines() { return crlfLines(board.readFile("TARSIER.LOG")); }
  bool logHas(const std::string& text) {
    for (const std::string& line : logLines())
      if (line.find(text) != std::string::npos) return true;
    return false;
  }
  ScratchBoard board;
};

TEST_F(OriginChoiceRun, SameZoneKeepsAddressThenAnotherZoneTakesAkaThenAddressAgain) {
  board.writeStandardConfig({"AKA1 1:99/1", "AKA2 2:280/1"});
  board.makeDirectory("OUT.002");
  BoardMessage sameZone, otherZone, backHome;
  sameZone.subject = "1:99/9";
  otherZone.subject = "2:99/9";
  backHome.subject = "1:99/8";
  MessageBaseBuilder().add(sameZone).add(otherZone).add(backHome).writeTo("MAINM.DEF");
  EXPECT_EQ(runInProcess(), 0);
  EXPECT_TRUE(logHas("@ 1:234/5 To:  Jane Sysop @ 1:99/9"));
  EXPECT_TRUE(logHas("@ 2:280/1 To:  Jane Sysop @ 2:99/9"));
  EXPECT_TRUE(logHas("@ 1:234/5 To:  Jane Sysop @ 1:99/8"));
  // Mail for a zone served from an AKA still goes to that zone's directory.
  EXPECT_TRUE(board.exists("OUT.002/00630009.OUT"));
  EXPECT_TRUE(board.exists("OUT/00630009.OUT"));
  EXPECT_TRUE(board.exists("OUT/00630008.OUT"));
}

TEST_F(OriginChoiceRun, AnotherZoneWithoutAkaEndsTheRunInTextExport) {
  board.writeStandardConfig();
  BoardMessage otherZone;
  otherZone.subject = "2:99/9";
  MessageBaseBuilder().add(otherZone).writeTo("MAINM.DEF");
  EXPECT_EQ(runInProcess(), statusNumber(ExitStatus::kAbnormalEnd));
  EXPECT_TRUE(logHas("Drat!...Tarsier terminated inside message text export."));
  EXPECT_TRUE(logHas("ERROR!  Error was  5  on message "));
  EXPECT_TRUE(logHas("Tarsier (" TARSIER_VERSION ") Ended ABNORMALLY"));
  EXPECT_FALSE(logHas("  From:  "));
}

}  // namespace

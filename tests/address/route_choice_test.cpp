// Netmail routing: which route decides for a destination, how ROUTEn and
// PKTPWDn settings are read and refused, and a run that a bad one stops
// before anything is exported.
#include "address/route_choice.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "address/board_addresses.h"
#include "common/error_number.h"
#include "common/failure.h"
#include "config/configuration.h"
#include "msgbase/export_mark.h"
#include "run/exit_status.h"
#include "run/program_reset.h"
#include "support/board.h"
#include "support/export_run.h"

namespace {

FidoAddress node(uint16_t zone, uint16_t net, uint16_t number, uint16_t point = 0) { return {zone, net, number, point}; }

// The settings of a board at 1:234/5 with AKA 2:280/1 and the given lists.
void setUpRoutes(const std::vector<std::string>& routeLines, const std::vector<std::string>& passwordLines = {}) {
  resetProgramState();
  settings.address = "1:234/5";
  settings.aka[0] = "2:280/1";
  settings.routes = routeLines;
  settings.packetPasswords = passwordLines;
  checkRouteSettings();
}

struct RouteCase {
  const char* name;
  std::vector<std::string> routes;
  FidoAddress destination;
  std::optional<FidoAddress> target;
};

const RouteCase kRouteCases[] = {
    {"no route: the destination's own packet", {}, node(1, 100, 200), std::nullopt},
    {"everything", {"* 1:234/1"}, node(3, 633, 2), node(1, 234, 1)},
    {"a zone", {"2:* 2:280/2"}, node(2, 5020, 1), node(2, 280, 2)},
    {"a zone that does not match", {"2:* 2:280/2"}, node(1, 100, 200), std::nullopt},
    {"a net", {"1:100/* 1:100/1"}, node(1, 100, 200), node(1, 100, 1)},
    {"a net of another zone does not match", {"1:100/* 1:100/1"}, node(2, 100, 200), std::nullopt},
    {"the first route in order decides", {"1:* 1:234/1", "1:100/* 1:100/1"}, node(1, 100, 200), node(1, 234, 1)},
    {"a later route when the first does not match", {"2:* 2:280/2", "* 1:234/1"}, node(3, 1, 1), node(1, 234, 1)},
    {"a net route before the zone route", {"1:100/* 1:100/1", "1:* 1:234/1"}, node(1, 100, 200), node(1, 100, 1)},
    {"a point is routed as its node", {"* 1:234/1"}, node(1, 100, 200, 3), node(1, 234, 1)},
    {"the target itself goes as it is", {"* 1:234/1"}, node(1, 234, 1), std::nullopt},
    {"a point of the target goes as it is", {"* 1:234/1"}, node(1, 234, 1, 7), std::nullopt},
    {"the target of a route that matches first ends the search",
     {"1:234/* 1:234/1", "* 1:234/9"}, node(1, 234, 1), std::nullopt},
    {"the same node in another zone is no target", {"* 1:234/1"}, node(2, 234, 1), node(1, 234, 1)},
    {"a target's parts are 16-bit words", {"* 1:40000/65535"}, node(3, 1, 1), node(1, 40000, 65535)},
};

TEST(RouteTargetFor, Table) {
  for (const RouteCase& c : kRouteCases) {
    SCOPED_TRACE(c.name);
    setUpRoutes(c.routes);
    std::optional<FidoAddress> target = routeTargetFor(c.destination);
    ASSERT_EQ(target.has_value(), c.target.has_value());
    if (target) {
      EXPECT_EQ(addressText(*target), addressText(*c.target));
    }
  }
}

TEST(CheckRouteSettings, ReadsPatternsTargetsAndPasswords) {
  setUpRoutes({"*\t1:234/1", "2:*   2:280/2", "32767:32767/* 32767:32767/32767"},
              {"1:234/1 SeCr3t", "2:280/2 12345678"});
  ASSERT_EQ(routes.size(), 3u);
  EXPECT_EQ(routes[0].scope, RouteScope::kEverything);
  EXPECT_EQ(routes[1].scope, RouteScope::kZone);
  EXPECT_EQ(routes[1].zone, 2);
  EXPECT_EQ(routes[2].scope, RouteScope::kNet);
  EXPECT_EQ(routes[2].net, 32767);
  EXPECT_EQ(addressText(routes[2].target), "32767:32767/32767");
  EXPECT_EQ(packetPasswordFor(node(1, 234, 1)), "SeCr3t");  // as written: tossers compare it in any case
  EXPECT_EQ(packetPasswordFor(node(2, 280, 2)), "12345678");
  EXPECT_EQ(packetPasswordFor(node(1, 234, 1, 4)), "SeCr3t");  // a packet has no point
  EXPECT_EQ(packetPasswordFor(node(1, 234, 2)), "");
}

struct RefusedCase {
  std::vector<std::string> routes;
  std::vector<std::string> passwords;
  std::string problem;
};

const RefusedCase kRefusedCases[] = {
    {{"1:234/1"}, {}, "ROUTE1: the pattern is not *, zone:* or zone:net/*"},
    {{"1"}, {}, "ROUTE1: the pattern is not *, zone:* or zone:net/*"},  // the keyword alone
    {{"* 1:234/1", "1:2 1:234/1"}, {}, "ROUTE2: the pattern is not *, zone:* or zone:net/*"},
    {{"1:100/200 1:100/1"}, {}, "ROUTE1: the pattern is not *, zone:* or zone:net/*"},
    {{"*:* 1:100/1"}, {}, "ROUTE1: the pattern is not *, zone:* or zone:net/*"},
    {{"1:100/*x 1:100/1"}, {}, "ROUTE1: the pattern is not *, zone:* or zone:net/*"},
    {{"99999:* 1:100/1"}, {}, "ROUTE1: the pattern is not *, zone:* or zone:net/*"},
    {{"*"}, {}, "ROUTE1: the target is not a node address (zone:net/node)"},
    {{"* 1:234"}, {}, "ROUTE1: the target is not a node address (zone:net/node)"},
    {{"* 1:234/1 2:280/2"}, {}, "ROUTE1: the target is not a node address (zone:net/node)"},
    {{"* 1:234/1@fidonet"}, {}, "ROUTE1: the target is not a node address (zone:net/node)"},
    {{"* 1:234/65536"}, {}, "ROUTE1: the target is not a node address (zone:net/node)"},
    {{"* 0:234/1"}, {}, "ROUTE1: the target is not a node address (zone:net/node)"},
    {{"* 1:234/1.2"}, {}, "ROUTE1: the target is a point; packets go to its node"},
    {{"* 1:234/5"}, {}, "ROUTE1: the target is this board's own address"},
    {{"1:* 2:280/1"}, {}, "ROUTE1: the target is this board's own address"},
    {{}, {"1:234/1"}, "PKTPWD1: the password is missing"},
    {{}, {"SECRET"}, "PKTPWD1: the node is not a node address (zone:net/node)"},
    {{}, {"1:234/1 NINECHARS"}, "PKTPWD1: the password is longer than 8 characters"},
    {{}, {"1:234/1 SEC WORD"}, "PKTPWD1: the password has a blank in it"},
    {{}, {"1:234/1 ONE", "1:234/1.0 TWO"}, "PKTPWD2: a second password for 1:234/1"},
};

// A refused setting is failure 5 with its keyword, its line and its
// reason; a ROUTE line's report shows its value, a PKTPWD line's never.
TEST(CheckRouteSettings, RefusesWhatIsNotProper) {
  for (const RefusedCase& c : kRefusedCases) {
    SCOPED_TRACE(c.problem);
    const std::string keyword = c.problem.substr(0, c.problem.find(':'));
    const std::string reason = c.problem.substr(c.problem.find(':') + 2);
    try {
      resetProgramState();
      settings.lines[keyword] = 7;
      settings.address = "1:234/5";
      settings.aka[0] = "2:280/1";
      settings.routes = c.routes;
      settings.packetPasswords = c.passwords;
      checkRouteSettings();
      ADD_FAILURE() << "accepted";
    } catch (const Failure& failure) {
      EXPECT_EQ(failure.errorNumber, ErrorNumber::kIllegalFunctionCall);
      std::string shown;
      if (keyword.rfind("ROUTE", 0) == 0) shown = " \"" + c.routes[std::stoul(keyword.substr(5)) - 1] + "\"";
      EXPECT_EQ(std::string(failure.what()), "TARSIER.CFG line 7: " + keyword + shown + ": " + reason);
      for (const char* word : {"NINECHARS", "SECRET", "WORD", "ONE", "TWO"})
        EXPECT_EQ(std::string(failure.what()).find(word), std::string::npos) << failure.what();
    }
  }
}

// The board's addresses that a route may not target are the toss's list:
// an AKA past the first empty one that reads as an address, with a net
// beyond 32767, is the board's for both programs.
TEST(CheckRouteSettings, TheBoardsAddressesAreTheTosssList) {
  resetProgramState();
  settings.address = "1:234/5";
  settings.aka[0] = "2:280/1";
  settings.aka[2] = "1:40000/1";
  settings.routes = {"* 1:40000/1"};
  try {
    checkRouteSettings();
    ADD_FAILURE() << "accepted";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.errorNumber, ErrorNumber::kIllegalFunctionCall);
    EXPECT_NE(std::string(failure.what()).find("the target is this board's own address"), std::string::npos)
        << failure.what();
  }
  EXPECT_TRUE(isBoardAddress(boardAddresses(settings), {1, 40000, 1, 0}));
}

// A bad setting stops the run in the configuration stage: its keyword in the
// report, no password in the log or on the console, nothing exported or
// marked.
TEST(RouteSettingsRun, BadSettingEndsTheRunBeforeAnyExport) {
  ScratchBoard board;
  board.writeStandardConfig({"ROUTE1 * 1:234/1", "PKTPWD1 1:234/1 TOOLONGPW"});
  MessageBaseBuilder().add(BoardMessage{}).writeTo("MAINM.DEF");
  const std::string base = board.readFile("MAINM.DEF");
  EXPECT_EQ(runInProcess(), statusNumber(ExitStatus::kAbnormalEnd));
  std::vector<std::string> log = crlfLines(board.readFile("TARSIER.LOG"));
  std::string text;
  for (const std::string& line : log) text += line + "\n";
  EXPECT_NE(text.find("Drat!...Tarsier's configuration file is not proper.\n"
                      "TARSIER.CFG line 2: PKTPWD1: the password is longer than 8 characters\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("Ended ABNORMALLY"), std::string::npos) << text;
  EXPECT_EQ(text.find("TOOLONGPW"), std::string::npos) << text;
  for (const PauseSnapshot& snapshot : pauseSnapshots)
    for (int row = 1; row <= 25; ++row) EXPECT_EQ(snapshot.screen.rowText(row).find("TOOLONGPW"), std::string::npos);
  EXPECT_EQ(board.readFile("MAINM.DEF"), base);
  EXPECT_FALSE(board.exists("OUT/00EA0001.OUT"));
  EXPECT_FALSE(board.exists("OUT/00EA0006.OUT"));
}

// Routed mail takes the busy flag of the route's target, the node whose
// packet it touches: a flag held on the destination's own node does not
// stop it, a flag held on the target leaves it unmarked for the next run.
TEST(RouteSettingsRun, RoutedMailWaitsOnlyForTheTargetsBusyFlag) {
  ScratchBoard board;
  board.writeStandardConfig({"ROUTE1 * 1:234/1"});
  BoardMessage first;
  first.subject = "1:100/200";
  MessageBaseBuilder().add(first).writeTo("MAINM.DEF");
  board.writeFile("OUT/006400c8.bsy", "1\n");  // the mailer in a session with 1:100/200: PID 1 runs
  EXPECT_EQ(runInProcess(), statusNumber(ExitStatus::kAllExported));
  EXPECT_TRUE(board.exists("OUT/00EA0001.OUT"));
  EXPECT_FALSE(board.exists("OUT/006400C8.OUT"));

  BoardMessage second = first;
  second.time = "12:35:00";
  MessageBaseBuilder().add(first).add(second).writeTo("MAINM.DEF");
  const std::string packet = board.readFile("OUT/00EA0001.OUT");
  board.writeFile("OUT/00ea0001.bsy", "1\n");  // now the hub is busy
  EXPECT_EQ(runInProcess(), statusNumber(ExitStatus::kMailLeft));
  EXPECT_EQ(board.readFile("OUT/00EA0001.OUT"), packet);
  std::string log = board.readFile("TARSIER.LOG");
  EXPECT_NE(log.find("Left for the next run: 2 netmail for busy node 1:234/1 (OUT/00ea0001.bsy)"),
            std::string::npos)
      << log;
}

// A route's target whose zone has no directory is the settings' fault, met
// by every netmail of the route: the netmail is not marked, and the run ends
// abnormally naming the cause, instead of skipping each message.
TEST(RouteSettingsRun, MissingZoneDirectoryOfTheTargetMarksNothing) {
  ScratchBoard board;
  board.writeStandardConfig({"AKA1 2:280/1", "ROUTE1 * 2:280/2"});
  BoardMessage message;
  message.subject = "1:100/200";
  MessageBaseBuilder().add(message).writeTo("MAINM.DEF");
  const std::string base = board.readFile("MAINM.DEF");
  EXPECT_EQ(runInProcess(), statusNumber(ExitStatus::kAbnormalEnd));
  EXPECT_EQ(board.readFile("MAINM.DEF"), base);
  std::string log = board.readFile("TARSIER.LOG");
  EXPECT_NE(log.find("Error was  76 "), std::string::npos) << log;
  EXPECT_NE(log.find("Ended ABNORMALLY"), std::string::npos) << log;
}

}  // namespace

// Names re-cased before they leave the board: every word starts with a
// capital and goes on in small letters; only a blank starts a word.
#include "packet/name_case.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct NameCase {
  std::string name;
  std::string expected;
};

const NameCase kNameCases[] = {
    {"JOHN SMITH", "John Smith"},
    {"john smith", "John Smith"},
    {"jOHN sMITH", "John Smith"},
    {"McDONALD", "Mcdonald"},
    {"McDonald", "Mcdonald"},
    {"O'BRIEN", "O'brien"},
    {"JEAN-PAUL SARTRE", "Jean-paul Sartre"},
    {"J.R. EWING", "J.r. Ewing"},
    {"DE LA CRUZ", "De La Cruz"},
    {"  JOHN  SMITH", "  John  Smith"},
    {"JOHN SMITH ", "John Smith "},
    {"JOHN\tSMITH", "John\tsmith"},        // a tab does not start a word
    {"2ND OPERATOR", "2nd Operator"},
    {"x", "X"},
    {"", ""},
    {" ", " "},
    {"a b c", "A B C"},
    {"@ZED [X]", "@zed [x]"},              // neighbours of A-Z and a-z stay as they are
    {"`A{ {b`", "`a{ {b`"},
    {std::string("\x8E") + "LAN " + "\x99" + "STEN", std::string("\x8E") + "lan " + "\x99" + "sten"},
    {std::string("jo\x82") + "L \x90" + "MILE", std::string("Jo\x82") + "l \x90" + "mile"},
};

TEST(CapitaliseName, Table) {
  for (const NameCase& c : kNameCases) {
    SCOPED_TRACE("name \"" + c.name + "\"");
    std::string result = capitaliseName(c.name);
    EXPECT_EQ(result, c.expected);
    EXPECT_EQ(result.size(), c.name.size());
  }
}

}  // namespace

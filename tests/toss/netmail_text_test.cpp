// The text of an inbound netmail as the board shows it: line ends, control
// and SEEN-BY lines, wrapping at the board's line length, the cut at its
// number of lines, the bytes that pass unchanged, and the character set
// the text names.
#include "toss/netmail_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;
using std::string_literals::operator""s;

TEST(NetmailText, VisibleLines) {
  struct Case {
    const char* what;
    std::string text;
    Lines lines;
  };
  const Case cases[] = {
      {"CR ends a line", "one\rtwo\r", {"one", "two"}},
      {"CR LF is one line end", "one\r\ntwo\r\n", {"one", "two"}},
      {"a lone LF ends a line", "one\ntwo", {"one", "two"}},
      {"empty lines inside stay", "one\r\rtwo\r", {"one", "", "two"}},
      {"empty lines at the end go", "one\r\r \r\r", {"one"}},
      {"control lines go", "\x01MSGID: 1:2/3 abc\rtext\r\x01PATH: 234/10\r", {"text"}},
      {"SEEN-BY goes, a line merely naming it stays", "SEEN-BY: 234/10\rsee SEEN-BY:\r", {"see SEEN-BY:"}},
      {"soft line end joins with one blank", "soft\x8D\nline\r", {"soft line"}},
      {"soft line end after a blank adds none", "soft \x8D\nline\r", {"soft line"}},
      {"a lone 8Dh is CP437 text", "ca\x8Dn\r", {"ca\x8Dn"}},
      {"high-ASCII passes", "\xB0\xB1\xB2 \x81" "ber \xE1\r", {"\xB0\xB1\xB2 \x81" "ber \xE1"}},
      {"E3h, the board's line end, becomes ?", "2\xE3r\r", {"2?r"}},
      {"tear line and origin stay", "text\r--- Editor\r * Origin: Hub (1:234/10)\r",
       {"text", "--- Editor", " * Origin: Hub (1:234/10)"}},
      {"no text", "", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(visibleLines(c.text), c.lines) << c.what;
}

TEST(NetmailText, ControlLines) {
  NetmailControl control = readNetmailControl(
      "\x01INTL 1:234/5 2:280/7\r\x01" "FMPT 3\r\x01TOPT 12\r\x01MSGID: 2:280/7.3 1234abcd\r"
      "\x01MSGID: 9:9/9 second\rMSGID: 1:1/1 not a control line\r");
  EXPECT_EQ(control.intl, "1:234/5 2:280/7");
  EXPECT_EQ(control.fmpt, "3");
  EXPECT_EQ(control.topt, "12");
  EXPECT_EQ(control.msgid, "2:280/7.3 1234abcd") << "the first MSGID counts";
  EXPECT_EQ(readNetmailControl("\x01MSGIDX: a\rtext\r").msgid, "") << "a longer keyword is another line";
}

TEST(NetmailText, WrapAtABlank) {
  struct Case {
    std::string line;
    size_t width;
    Lines pieces;
  };
  const Case cases[] = {
      {"", 10, {""}},
      {"exactly ten", 11, {"exactly ten"}},
      {"one two three", 7, {"one two", "three"}},
      {"one two three", 8, {"one two", "three"}},
      {"one   two", 4, {"one", "two"}},
      {"abcdefghij", 4, {"abcd", "efgh", "ij"}},
      {"ab cdefghijkl", 4, {"ab", "cdef", "ghij", "kl"}},
      {"  indented text", 10, {"  indented", "text"}},
  };
  for (const Case& c : cases) EXPECT_EQ(wrapLine(c.line, c.width), c.pieces) << c.line << " at " << c.width;
}

TEST(NetmailText, BoardTextHasTheSubjectFirstAndIsCutAtTheLimit) {
  NetmailText text = boardText("Re: meeting", "\x01MSGID: 1:2/3 4\rHello.\r");
  EXPECT_EQ(text.lines, (Lines{"Subject: Re: meeting", "Hello."}));
  EXPECT_EQ(text.control.msgid, "1:2/3 4");
  EXPECT_FALSE(text.cut);

  std::string long_text;
  for (int line = 1; line <= 10; ++line) long_text += "line " + std::to_string(line) + "\r";
  NetmailText fits = boardText("s", long_text, false, 72, 11);
  EXPECT_EQ(fits.lines.size(), 11u);
  EXPECT_FALSE(fits.cut) << "subject and ten lines fit into eleven";
  NetmailText cut = boardText("s", long_text, false, 72, 10);
  ASSERT_EQ(cut.lines.size(), 10u);
  EXPECT_TRUE(cut.cut);
  EXPECT_EQ(cut.lines[8], "line 8");
  EXPECT_EQ(cut.lines[9], kCutLine);

  NetmailText wrapped = boardText("s", std::string(100, 'x') + "\r", false, 72, 99);
  EXPECT_EQ(wrapped.lines, (Lines{"Subject: s", std::string(72, 'x'), std::string(28, 'x')}));
  for (const std::string& line : boardText(std::string(80, 'y'), "", false, 72, 99).lines) EXPECT_LE(line.size(), 72u);
}

// An echomail as a caller reads it in the conference: the area line, every
// control line and SEEN-BY go; tear and origin stay; wrapped and cut as a
// netmail, without the subject line unless asked for.
TEST(NetmailText, EchomailTextForTheConference) {
  const std::string tail = "--- Uplink 1.0\r * Origin: The Uplink (1:234/10)\rSEEN-BY: 234/5 10\r\x01PATH: 234/10\r";
  const Lines tailLines = {"--- Uplink 1.0", " * Origin: The Uplink (1:234/10)"};
  auto with = [&](Lines lines) {
    lines.insert(lines.end(), tailLines.begin(), tailLines.end());
    return lines;
  };
  struct Case {
    const char* what;
    std::string text;
    Lines lines;
    std::string msgid = "";
  };
  const Case cases[] = {
      {"the area line goes", "AREA:FIDOTEST\rHello.\r" + tail, with({"Hello."})},
      {"an area line behind a control byte goes", "\x01" "AREA:FIDOTEST\rHello.\r" + tail, with({"Hello."})},
      {"an area line ended by CR LF goes", "AREA:FIDOTEST\r\nHello.\r\n" + tail, with({"Hello."})},
      {"kludges go, MSGID kept aside",
       "AREA:FIDOTEST\r\x01MSGID: 1:234/10 1\r\x01PID: Uplink\r\x01TZUTC: 0100\rHello.\r" + tail, with({"Hello."}),
       "1:234/10 1"},
      {"SEEN-BY lines go however many, PATH lines too",
       "AREA:X\rHi\r--- T\r * Origin: O (1:2/3)\rSEEN-BY: 1/2 3\rSEEN-BY: 4/5\r\x01PATH: 2/3\r\x01PATH: 4/5\r",
       {"Hi", "--- T", " * Origin: O (1:2/3)"}},
      {"a text line merely starting with AREA: later stays", "AREA:X\rAREA:Y is new\r", {"AREA:Y is new"}},
      {"an area line alone leaves no text", "AREA:X\r", {}},
      {"a long line is wrapped", "AREA:X\r" + std::string(100, 'x') + "\r", {std::string(72, 'x'), std::string(28, 'x')}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NetmailText text = echomailBoardText("Subject", c.text, false);
    EXPECT_EQ(text.lines, c.lines);
    EXPECT_EQ(text.control.msgid, c.msgid);
  }
  EXPECT_EQ(echomailBoardText("Subject", "AREA:X\rHello.\r", true).lines, (Lines{"Subject: Subject", "Hello."}));

  std::string longText = "AREA:X\r";
  for (int line = 1; line <= 10; ++line) longText += "line " + std::to_string(line) + "\r";
  NetmailText fits = echomailBoardText("s", longText, false, false, 72, 10);
  EXPECT_EQ(fits.lines.size(), 10u);
  EXPECT_FALSE(fits.cut) << "ten lines fit into ten: no subject line takes one";
  NetmailText cut = echomailBoardText("s", longText, false, false, 72, 9);
  ASSERT_EQ(cut.lines.size(), 9u);
  EXPECT_TRUE(cut.cut);
  EXPECT_EQ(cut.lines[7], "line 8");
  EXPECT_EQ(cut.lines[8], kCutLine);
  NetmailText cutBefore = echomailBoardText("s", "AREA:X\rline 1\r", false, true, 72, 9);
  EXPECT_EQ(cutBefore.lines, (Lines{"line 1", std::string(kCutLine)})) << "a text cut before it came";
}

// A text whose CHRS or CODEPAGE line names a set the toss knows is read in
// CP437, its subject too; the conversion comes before the rules of the
// text, so a byte of a UTF-8 character is never taken for the board's line
// end (E3h) or a soft line end (8Dh). Any other text is read as it came.
TEST(NetmailText, BoardTextInTheBoardsCharacters) {
  struct Case {
    const char* what;
    std::string subject;
    std::string text;
    Lines lines;
    TextCharset charset;
    std::string unknown;
  };
  const Case cases[] = {
      {"UTF-8", "Gr\xC3\xBC\xC3\x9F" "e", "\x01" "CHRS: UTF-8 4\rM\xC3\xBCnchen \xE2\x82\xAC 5\r",
       {"Subject: Gr\x81\xE1" "e", "M\x81nchen ? 5"}, TextCharset::kUtf8, ""},
      {"UTF-8 with E3h and 8Dh inside characters", "s", "\x01" "CHRS: UTF-8 4\r\xE3\x81\x82 \xC4\x8D\nnext\r",
       {"Subject: s", "? ?", "next"}, TextCharset::kUtf8, ""},
      {"broken UTF-8", "s", "\x01" "CHRS: UTF-8 4\ra\xFF" "b\r", {"Subject: s", "a?b"}, TextCharset::kUtf8, ""},
      {"LATIN-1", "\xE9t\xE9", "\x01" "CHRS: LATIN-1 2\r\xC4rger \xA3\r", {"Subject: \x82t\x82", "\x8Erger \x9C"},
       TextCharset::kLatin1, ""},
      {"CP850 by CODEPAGE", "s", "\x01" "CODEPAGE: 850\r\x82 \xB5\r", {"Subject: s", "\x82 ?"}, TextCharset::kCp850, ""},
      {"CP866 by IBMPC and CODEPAGE", "\x8F\xE0\xA8\xA2\xA5\xE2", "\x01" "CHRS: IBMPC 2\r\x01" "CODEPAGE: 866\r\xC9\xCD\xBB\r",
       {"Subject: ??????", "\xC9\xCD\xBB"}, TextCharset::kCp866, ""},
      {"CP437 as it came", "\x81", "\x01" "CHRS: CP437 2\r\x81\xE1 2\xE3r\r", {"Subject: \x81", "\x81\xE1 2?r"},
       TextCharset::kCp437, ""},
      {"no CHRS: as it came", "\xC3\xBC", "\xC3\xBC\r", {"Subject: \xC3\xBC", "\xC3\xBC"}, TextCharset::kCp437, ""},
      {"the first CHRS counts", "s", "\x01" "CHRS: LATIN-1 2\r\x01" "CHRS: UTF-8 4\r\xE9\r", {"Subject: s", "\x82"},
       TextCharset::kLatin1, ""},
      {"an unknown CHRS: as it came", "\xCF", "\x01" "CHRS: CP1251 2\r\xCF\xF0\r", {"Subject: \xCF", "\xCF\xF0"},
       TextCharset::kCp437, "CHRS: CP1251 2"},
      {"an unknown CODEPAGE beside IBMPC", "s", "\x01" "CHRS: IBMPC 2\r\x01" "CODEPAGE: 1251\rt\r", {"Subject: s", "t"},
       TextCharset::kCp437, "CODEPAGE: 1251"},
      {"an unknown name shown bounded, in caret form", "s", "\x01" "CHRS: X\x1B[2J" + std::string(60, 'A') + "\rt\r",
       {"Subject: s", "t"}, TextCharset::kCp437, "CHRS: X^[[2J" + std::string(29, 'A')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NetmailText text = boardText(c.subject, c.text);
    EXPECT_EQ(text.lines, c.lines);
    EXPECT_EQ(text.charset, c.charset);
    EXPECT_EQ(text.unknownCharset, c.unknown);
    EXPECT_EQ(inBoardCharacters(c.subject, text), c.lines[0].substr(9)) << "a name is converted as the subject is";
  }
  NetmailText read = boardText("s", "\x01MSGID: 1:2/3 4\r\x01" "CHRS: UTF-8 4\r\x01" "CODEPAGE: 866\rt\r");
  EXPECT_EQ(read.control.msgid, "1:2/3 4");
  EXPECT_EQ(read.control.chrs, "UTF-8 4");
  EXPECT_EQ(read.control.codepage, "866");
}

// A converted text is never longer than it came: the board's bounds hold
// (a cut text still ends with the cut line), whatever bytes it holds.
TEST(NetmailText, AConvertedTextKeepsTheBounds) {
  std::string text = "\x01" "CHRS: UTF-8 4\r";
  for (int line = 0; line < 200; ++line) text += std::string(100, '\xFF') + "\xC3\xBC\r";
  NetmailText converted = boardText("s", text, true);
  ASSERT_EQ(converted.lines.size(), kBoardMessageLines);
  EXPECT_EQ(converted.lines[1], std::string(72, '?'));
  EXPECT_EQ(converted.lines.back(), kCutLine);
  for (const std::string& line : converted.lines) EXPECT_LE(line.size(), kBoardLineLength);
}

}  // namespace

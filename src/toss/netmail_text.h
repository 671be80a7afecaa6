// The text of an inbound netmail as a caller of the board reads it. The
// packed message's text is CR-separated lines; control lines (byte 1 in
// front: MSGID, INTL, FMPT, TOPT, PATH, ...) and SEEN-BY lines are taken
// out of the visible text, and the few control lines the toss needs are
// kept aside. The board shows what its editor wrote: lines no longer than
// its line length, at most its number of lines per message, in its
// character set, code page 437: a text whose CHRS or CODEPAGE line names
// another set that charset/text_charset.h knows is converted, with its
// subject and names.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "charset/text_charset.h"

// The board's limits for a message, as its editor sets them.
inline constexpr size_t kBoardLineLength = 72;
inline constexpr size_t kBoardMessageLines = 99;

// The most bytes of a packed message's names and subject the toss keeps
// (FTS-0001's field sizes); a longer field is cut there.
inline constexpr size_t kMostNameBytes = 36;
inline constexpr size_t kMostSubjectBytes = 72;

// The line that ends a message cut at the board's limit.
inline constexpr std::string_view kCutLine = "[Message cut here: it was longer than this board takes]";

// What the control lines of a netmail say. Texts as written after the
// keyword, trailing blanks removed; empty when the line is missing.
struct NetmailControl {
  std::string msgid;     // "MSGID: origin serial"
  std::string intl;      // "INTL destination origin", both zone:net/node
  std::string fmpt;      // "FMPT point": the origin's point
  std::string topt;      // "TOPT point": the destination's point
  std::string chrs;      // "CHRS: identifier level": the text's character set
  std::string codepage;  // "CODEPAGE: number": the text's DOS code page
};

// The most bytes of an unknown CHRS or CODEPAGE line shown in the log.
inline constexpr size_t kMostShownCharset = 40;

struct NetmailText {
  NetmailControl control;
  // The lines to store, the subject line first, none longer than the line
  // length, at most the line limit.
  std::vector<std::string> lines;
  bool cut = false;  // lines were left out at the limit
  // The character set the subject and the lines were converted from:
  // CP437 (nothing converted) when the text names none, or one not known.
  TextCharset charset = TextCharset::kCp437;
  // The CHRS or CODEPAGE line of a character set not known, for the log:
  // "CHRS: " or "CODEPAGE: " and the value, cut to kMostShownCharset, its
  // control bytes in caret form; empty when the set is known.
  std::string unknownCharset;
};

// A name or subject as the board stores and shows it, and as the toss
// compares and logs it: every control byte (00h..1Fh and 7Fh: TAB, CR, LF,
// ESC, BEL, BS, ...) a blank, the blanks around it removed. The one form of
// a field wherever it is kept (message header, history, log, console).
std::string boardField(std::string_view field);

// The control lines of a packed message's text. The first of each kind counts.
NetmailControl readNetmailControl(std::string_view text);

// The lines of a packed message's text as a caller reads them. A line ends
// at CR, at CR LF or at a lone LF; a soft line end (8Dh followed by LF)
// joins the lines around it with a blank, while a lone 8Dh is the CP437
// letter it stands for. Control and SEEN-BY lines are left out, empty lines
// at the end are dropped, and E3h (CP437 pi), which the board's message
// base takes as its line end, becomes "?". Every other byte passes as it is.
std::vector<std::string> visibleLines(std::string_view text);

// A line cut into lines of at most width bytes, each break at the last
// blank that fits (the blanks at the break dropped), or at width when the
// line has no blank to break at.
std::vector<std::string> wrapLine(std::string_view line, size_t width);

// The whole conversion: the subject and the text in CP437 (inCp437, from
// the character set the text names; the control lines are read as they
// came), then "Subject: " and the subject as the first line, read by the
// rules of the text (E3h becomes "?", a line end in it ends the line), then
// the visible lines, everything wrapped to lineLength and cut after
// lineLimit lines, the last of which is then kCutLine. A text that was cut
// before it came here (textCut) ends with kCutLine too. A converted text is
// never longer than it came, so the bounds stay.
NetmailText boardText(std::string_view subject, std::string_view packedText, bool textCut = false,
                      size_t lineLength = kBoardLineLength, size_t lineLimit = kBoardMessageLines);

// The text of an echomail as a caller reads it in the conference: the area
// line (the text's first line) taken off, then the netmail's conversion
// (boardText) of the rest, where control lines (PATH among them) and SEEN-BY
// lines go and the tear line and the origin line stay. Without subjectLine
// the lines start with the text itself: a public message's subject is in its
// header; with it (a subject longer than the header holds) the subject line
// comes first, as in a netmail.
NetmailText echomailBoardText(std::string_view subject, std::string_view packedText, bool subjectLine,
                              bool textCut = false, size_t lineLength = kBoardLineLength,
                              size_t lineLimit = kBoardMessageLines);

// A name of the message in the board's character set, converted as its
// text was (text.charset); a field in its board form stays in it.
std::string inBoardCharacters(std::string_view field, const NetmailText& text);

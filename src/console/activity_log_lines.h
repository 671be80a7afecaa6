// The lines of the activity log TARSIER.LOG, which tarsier and tarsier-toss
// both append to (activity_log.h writes it), spelled exactly, trailing
// blanks included.
//
//   TARSIER.LOG ::= { line CR LF } [ 1A ]     (a DOS editor's end mark, cut
//                                              away by the next holder of
//                                              the board lock)
//   line        ::= stamped | plain
//   stamped     ::= stamp " " text
//   stamp       ::= MM "-" DD "-" YYYY " " HH ":" MM ":" SS   (local time)
//
// A run of either program is one stamped start line, plain lines, and one
// stamped end line; a run that finds the board lock taken writes only its
// "Not run" line.
//
//   exporter run  ::= started { exported | echomail | renewed | report } ended
//   started       ::= stamp " Tarsier (" version ") Started"
//   exported      ::= "  From:  " name " @ " origin " To:  " name " @ " destination [ " via " node ]
//                     the destination as the subject holds it, with its
//                     trailing blanks; routed mail: without them, then the
//                     node whose packet took it
//   echomail      ::= "  Echomail " tag ":  From:  " name " @ " origin " To:  " name " @ " link
//                     one line for each link the echomail's copy went to
//   forwarded     ::= "  Forwarded echomail " tag ":  From:  " name " @ " origin " To:  " name " @ " link
//                     one line for each copy of a tossed echomail sent on
//                     to another link of its area, the names as they came
//   renewed       ::= "  Packet password renewed in " packet path
//   report        ::= left | taken back | a failure report (the run's
//                     failure handlers: the expletive line, the context,
//                     "The cause: error N, ...", the handler's outcome and
//                     "ERROR!  Error was  N  on message number M  ")
//   left          ::= "Left for the next run: " count " netmail for busy node " node " (" flag ")"
//                   | "Left for the next run: the last run's unfinished batch, nothing new: its node is busy (" flag ")"
//   taken back    ::= "Taken back: " count " netmail logged above are not in the outbound and not marked; ..."
//   ended         ::= stamp " Tarsier (" version ") Ended Normally: " figures
//                   | stamp " Tarsier (" version ") Ended ABNORMALLY: " figures
//   figures       ::= N " exported, " N " left for the next run, " N " skipped"
//
//   toss run      ::= toss started { item | message | toss report } toss ended
//   toss started  ::= stamp " Tarsier-toss (" version ") Started"
//   item          ::= "  " file name [ " (insecure inbound)" ], then the
//                     lines of what became of it
//   message       ::= label name " @ " sender " To:  " name " @ " destination after [ unconverted ]
//   label         ::= "  Tossed:  From:  "                 after " (message " number ")"
//                   | "  Duplicate, not posted again:  From:  "  after " (" history key ")"
//                   | "  Not for this board, kept:  From:  "     nothing after
//   unconverted   ::= "  Posted as it came, its character set not known: " kludge
//                     after a tossed message whose CHRS or CODEPAGE line
//                     names a set the toss does not convert from: that
//                     line, cut to 40 bytes, control bytes in caret form
//   toss report   ::= "  Posted N, duplicates N, not for this board N" | a failure report
//   toss ended    ::= stamp " Tarsier-toss (" version ") Ended Normally"
//                   | stamp " Tarsier-toss (" version ") Ended ABNORMALLY"
//
//   not run       ::= stamp " Tarsier (" version ") Not run: another run holds TARSIER.LCK"
//                   | stamp " Tarsier-toss (" version ") Not run: another run holds TARSIER.LCK"
#pragma once

#include <string_view>

#include "common/version.h"

// The exporter's stamped lines; the end lines are followed by ": " and the
// run's figures.
inline constexpr std::string_view kStartedLine = "Tarsier (" TARSIER_VERSION ") Started";
inline constexpr std::string_view kEndedNormallyLine = "Tarsier (" TARSIER_VERSION ") Ended Normally";
inline constexpr std::string_view kEndedAbnormallyLine = "Tarsier (" TARSIER_VERSION ") Ended ABNORMALLY";
inline constexpr std::string_view kBoardBusyLine = "Tarsier (" TARSIER_VERSION ") Not run: another run holds TARSIER.LCK";

// The toss's stamped lines.
inline constexpr std::string_view kTossStartedLine = "Tarsier-toss (" TARSIER_VERSION ") Started";
inline constexpr std::string_view kTossEndedNormallyLine = "Tarsier-toss (" TARSIER_VERSION ") Ended Normally";
inline constexpr std::string_view kTossEndedAbnormallyLine = "Tarsier-toss (" TARSIER_VERSION ") Ended ABNORMALLY";
inline constexpr std::string_view kTossBoardBusyLine =
    "Tarsier-toss (" TARSIER_VERSION ") Not run: another run holds TARSIER.LCK";

// The parts of a message's line: an exported one's and a tossed one's.
inline constexpr std::string_view kExportedFrom = "  From:  ";
inline constexpr std::string_view kLineAt = " @ ";
inline constexpr std::string_view kLineTo = " To:  ";
inline constexpr std::string_view kLineVia = " via ";
inline constexpr std::string_view kEchomailLabel = "  Echomail ";
inline constexpr std::string_view kEchomailFrom = ":  From:  ";
inline constexpr std::string_view kForwardedLabel = "  Forwarded echomail ";
inline constexpr std::string_view kPasswordRenewed = "  Packet password renewed in ";
inline constexpr std::string_view kTossedLabel = "  Tossed:  From:  ";
inline constexpr std::string_view kDuplicateLabel = "  Duplicate, not posted again:  From:  ";
inline constexpr std::string_view kHeldLabel = "  Not for this board, kept:  From:  ";
inline constexpr std::string_view kUnknownCharsetLabel = "  Posted as it came, its character set not known: ";

// The line for each node whose busy flag someone else held: the count, the
// node and the flag, e.g. "Left for the next run: 3 netmail for busy node
// 1:234/10 (OUT/00ea000a.bsy)"; and the batch a stopped run left.
inline constexpr std::string_view kLeftStart = "Left for the next run: ";
inline constexpr std::string_view kLeftMiddle = " netmail for busy node ";
inline constexpr std::string_view kBatchLeft = "the last run's unfinished batch, nothing new: its node is busy ";
// The messages a failure took back out of the outbound after their log lines.
inline constexpr std::string_view kTakenBackStart = "Taken back: ";
inline constexpr std::string_view kTakenBackEnd =
    " netmail logged above are not in the outbound and not marked; the next run sends them.";

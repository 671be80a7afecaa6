// The tossed message a caller's reply answers. The board's header has no
// field for the message a reply answers, so the reply is recognised by its
// names and its address: a caller's netmail is a reply to a netmail that
// tarsier-toss posted when its from-name is the tossed message's addressee,
// its to-name the tossed message's writer, and its destination the sender
// address that the toss wrote into the tossed message's subject. The newest
// such message is the one answered (a caller replies to what came last).
//
// The history of tossed netmail (history/toss_history.h) names each tossed
// message's number, header record and MSGID; the header there is read
// back, and a message no longer there as the history names it (killed,
// or moved by the board's packing) answers nothing.
//
// A caller's reply in a conference answers a tossed echomail of the
// conference's area (the history's lines of that area): the board makes
// the reply to the writer of the message replied to, its subject "(R)" and
// that message's subject as its header holds it, cut to the field. An
// echomail to All is answered by anyone, so the reply is recognised by its
// to-name and that subject, never by its writer.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/file_system.h"
#include "msgbase/message_file.h"

// The first text line of a tossed message: the label and its subject (the
// header's subject field holds the sender's address).
inline constexpr std::string_view kTossedSubjectLabel = "Subject: ";

// The most bytes of a packed message's subject: its field of 72 bytes
// holds the NUL that ends it.
inline constexpr size_t kMostPacketSubjectBytes = 71;

struct RepliedMessage {
  int number = 0;
  std::string msgid;    // as the history keeps it, cut to kMostMsgidBytes; empty: it came without one
  std::string subject;  // its first text line behind kTossedSubjectLabel, trailing blanks removed
};

// What a reply says of the message it answers; names in any case.
struct Reply {
  std::string_view fromName;       // the replier: the tossed message's addressee
  std::string_view toName;         // the tossed message's writer
  std::string_view senderAddress;  // where the reply goes, as addressText writes it; empty: not compared
};

// What a caller's reply in a conference says of the echomail it answers.
struct EchomailReply {
  std::string_view area;            // the tag of the conference's area, upper case
  std::string_view toName;          // the tossed echomail's writer, in any case
  std::string_view subjectReplied;  // the reply's subject field behind the board's "(R)", blanks and all
};

class TossedMessages {
 public:
  // The lines of a history, the netmail's and each area's, each kind on its
  // own; a line without its LF (torn) or beyond kMostLineBytes is left
  // out. What was read before is forgotten.
  void readLines(std::string_view history);
  // The history file's lines, as readLines takes them: at most its last
  // kMostHistoryBytes, from a line's start. Fails as the file system fails.
  void read(File& history);

  // The newest tossed message the reply answers, its header and first
  // text record read from base (the message base for netmail, the
  // conference's file for its area's echomail); nothing when none does.
  // The headers of the messages tossed to the replier are read at the
  // first reply the replier writes, and kept: a run reads each header once,
  // whatever the number of replies. Fails as the file system fails.
  std::optional<RepliedMessage> find(MessageFile& base, const Reply& reply);

  // The newest tossed echomail of the area that the reply answers, its
  // header read from the conference's file (and its first text record when
  // its subject fills the header's field, which the toss then wrote
  // whole into the text); nothing when none does. The headers of the
  // area's tossed echomail are read at the area's first reply, and kept.
  // The answered subject is the echomail's without the export mark. Fails
  // as the file system fails.
  std::optional<RepliedMessage> findEchomail(MessageFile& conference, const EchomailReply& reply);

  bool empty() const { return byAddressee_.empty() && byArea_.empty(); }
  void clear() {
    byAddressee_.clear();
    byArea_.clear();
  }

 private:
  struct Tossed {
    int number = 0;
    int record = 0;
    std::string msgid;
  };
  // A tossed message found in the message base as the history names it.
  struct Answerable {
    const Tossed* tossed = nullptr;
    std::string writer;         // the header's from-name, without trailing blanks
    std::string senderAddress;  // its subject without the export mark
    bool hasText = false;       // it counts a text record
  };
  struct Addressee {
    std::vector<Tossed> tossed;          // oldest first
    bool headersRead = false;
    std::vector<Answerable> answerable;  // newest first, once the headers are read
  };
  void readHeaders(MessageFile& base, const std::string& addressee, Addressee& messages);

  // A tossed echomail found in the conference as the history names it.
  struct AnswerableEchomail {
    const Tossed* tossed = nullptr;
    std::string writer;          // the header's from-name, without trailing blanks
    std::string subjectReplied;  // its subject as the board puts it behind "(R)", in upper case
    std::string subject;         // its subject without the export mark
    bool subjectCut = false;     // it fills the field: the toss wrote it whole into the text
  };
  struct Area {
    std::vector<Tossed> tossed;                 // oldest first
    bool headersRead = false;
    std::vector<AnswerableEchomail> answerable;  // newest first, once the headers are read
  };
  void readEchomailHeaders(MessageFile& conference, Area& area);

  // By the addressee as the header holds the name.
  std::unordered_map<std::string, Addressee> byAddressee_;
  // By the area's tag as the keys hold it.
  std::unordered_map<std::string, Area> byArea_;
};

// The subject of a reply to a message of that subject: "Re: " in front,
// unless it begins with "Re:" already (in any case), cut to
// kMostPacketSubjectBytes. Empty for an empty subject.
std::string replySubject(std::string_view originalSubject);

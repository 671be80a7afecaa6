// The thread of the netmail in hand: when it is a caller's reply to a
// netmail that tarsier-toss posted (history/replied_message.h), its packed
// message carries the answered message's MSGID in a REPLY line and "Re: "
// and that message's subject as its subject, where the board's subject
// field holds only an address. Any other netmail goes out as before.
// A caller's reply in a conference to an echomail tossed into it is found
// in the same history.
#pragma once

#include <optional>
#include <string_view>

#include "echo/echo_areas.h"
#include "history/replied_message.h"
#include "msgbase/message_file.h"
#include "msgbase/message_header.h"

// The tossed message the netmail in hand answers; set by findRepliedMessage.
extern std::optional<RepliedMessage> repliedMessage;

// Finds the message that the netmail in hand (messageHeader, its
// destinationAddress) answers, into repliedMessage. The history of tossed
// netmail is read at the first netmail of a run, and the headers it names
// from the message base. Fails as the file system fails.
void findRepliedMessage();

// The packed message's subject: replySubject of the answered message's
// subject, or Netmail.
std::string_view netmailSubject();

// The tossed echomail of the area that a caller's message in the area's
// conference answers: a reply the board made ("(R)" and the subject
// replied to) to the writer of an echomail tossed into the area. Nothing
// for any other message. The history is read at the run's first netmail
// or such reply. Fails as the file system fails.
std::optional<RepliedMessage> repliedEchomail(const EchoArea& area, MessageFile& conference,
                                              const MessageHeader& header);

// Back to no history read and no message answered, for the next run.
void forgetTossedMessages();

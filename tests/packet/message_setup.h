// One message made ready for writeNetmailPacket by the export loop's own
// preparation steps: addresses parsed, attribute, date and names set.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

#include "address/subject_address.h"
#include "address/origin_choice.h"
#include "common/program_state.h"
#include "config/configuration.h"
#include "scan/header_scan.h"
#include "scan/message_text.h"
#include "packet/message_date.h"
#include "packet/name_case.h"
#include "packet/packed_message.h"
#include "run/program_reset.h"
#include "run/run_sequence.h"

struct TestMessage {
  std::string origin = "1:234/5";       // the origin address text
  std::string destination = "1:280/7";  // the subject, filled up to 25 characters
  std::string status = " ";
  std::string fromName = "JOHN CALLER";
  std::string toName = "JANE SYSOP";
  std::string date = "05-07-93";
  std::string time = "12:34:56";
  std::string text = "Hello there.\r";
};

// Settings of a board at 1:234/5 writing into OUT with flavor OUT.
inline void setUpBoardSettings() {
  resetProgramState();
  settings.sysop = "Grand Operator";
  settings.address = "1:234/5";
  settings.flavor = "OUT";
  settings.outbound = "OUT";
  settings.expletive = "Drat!";
  runState.mainZone = 1;
}

inline void setUpMessage(const TestMessage& m) {
  messageHeader.status = m.status;
  messageHeader.number = "1";
  messageHeader.fromName = m.fromName;
  messageHeader.toName = m.toName;
  messageHeader.date = m.date;
  messageHeader.time = m.time;
  messageHeader.subject = m.destination;
  messageHeader.subject.resize(25, ' ');
  messageText = m.text;
  originAddressText = m.origin;  // as given: the origin choice is not made here
  for (const MessageStep& step : kMessagePreparation) step.run();
}

// Bytes written out by value, for the binary parts of a literal.
inline std::string bytes(std::initializer_list<int> values) {
  std::string out;
  for (int value : values) out += static_cast<char>(value);
  return out;
}

inline std::string zeros(size_t count) { return std::string(count, '\0'); }

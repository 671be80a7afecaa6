#include "support/crashmail.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>

#include "common/version.h"
#include "support/tools.h"
#include "support/checks.h"

namespace fs = std::filesystem;

namespace {


// A fixed-width text field: its bytes up to the first NUL.
std::string fieldText(std::string_view bytes, size_t offset, size_t width) {
  std::string_view field = bytes.substr(offset, width);
  return std::string(field.substr(0, field.find('\0')));
}

uint16_t u16le(std::string_view bytes, size_t offset) {
  return static_cast<uint16_t>(static_cast<unsigned char>(bytes[offset]) |
                               static_cast<unsigned char>(bytes[offset + 1]) << 8);
}

std::vector<std::string> textLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\r', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

}  // namespace

std::vector<std::string> StoredMessage::kludges() const {
  std::vector<std::string> out;
  for (const std::string& line : textLines(text))
    if (!line.empty() && line[0] == '\x01') out.push_back(line.substr(1));
  return out;
}

std::vector<std::string> StoredMessage::lines() const {
  std::vector<std::string> out;
  for (const std::string& line : textLines(text))
    if (line.empty() || line[0] != '\x01') out.push_back(line);
  return out;
}

StoredMessage parseStoredMessage(std::string_view bytes) {
  if (bytes.size() < StoredMessage::kHeaderSize)
    throw std::runtime_error("stored message of " + std::to_string(bytes.size()) + " bytes: shorter than its header");
  StoredMessage m;
  m.fromName = fieldText(bytes, 0, 36);
  m.toName = fieldText(bytes, 36, 36);
  m.subject = fieldText(bytes, 72, 72);
  m.dateTime = fieldText(bytes, 144, 20);
  m.timesRead = u16le(bytes, 164);
  m.destNode = u16le(bytes, 166);
  m.origNode = u16le(bytes, 168);
  m.cost = u16le(bytes, 170);
  m.origNet = u16le(bytes, 172);
  m.destNet = u16le(bytes, 174);
  m.destZone = u16le(bytes, 176);
  m.origZone = u16le(bytes, 178);
  m.destPoint = u16le(bytes, 180);
  m.origPoint = u16le(bytes, 182);
  m.replyTo = u16le(bytes, 184);
  m.attribute = u16le(bytes, 186);
  m.nextReply = u16le(bytes, 188);
  std::string_view text = bytes.substr(StoredMessage::kHeaderSize);
  m.text = std::string(text.substr(0, text.find('\0')));
  return m;
}

std::vector<int> messageNumbers(const std::string& areaDirectory) {
  std::vector<int> numbers;
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(areaDirectory, error)) {
    std::string name = entry.path().filename().string();
    if (name.size() < 5 || name.substr(name.size() - 4) != ".msg") continue;
    std::string digits = name.substr(0, name.size() - 4);
    if (digits.find_first_not_of("0123456789") != std::string::npos) continue;
    numbers.push_back(std::stoi(digits));
  }
  std::sort(numbers.begin(), numbers.end());
  return numbers;
}

std::vector<StoredMessage> readMessageArea(const std::string& areaDirectory) {
  std::vector<StoredMessage> messages;
  for (int number : messageNumbers(areaDirectory))
    messages.push_back(parseStoredMessage(readWholeFile(areaDirectory + "/" + std::to_string(number) + ".msg")));
  return messages;
}

CrashMail::CrashMail(const std::string& directory, const std::vector<std::string>& ownAddresses,
                     PacketChecks checks, const std::vector<KnownNode>& knownNodes,
                     const std::vector<std::string>& heldFor, const std::vector<EchoAreaOfTosser>& echoAreas)
    : directory_(fs::absolute(directory).lexically_normal().string()), checks_(checks) {
  if (ownAddresses.empty()) throw std::invalid_argument("CrashMail needs at least one address of its own");
  for (const char* sub : {"netmail", "bad", "inbound", "outbound", "tmp", "toss"})
    fs::create_directories(directory_ + "/" + sub);
  CrashMailSettings settings{"Tosser Sysop", directory_, directory_ + "/inbound", directory_ + "/outbound",
                             ownAddresses, {}, {}};
  if (checks_ == PacketChecks::kDestination) settings.lines.push_back("CHECKPKTDEST");
  for (const KnownNode& node : knownNodes)
    settings.lines.push_back("NODE " + node.address + " \"\" " + quoted(node.packetPassword));
  for (const std::string& address : heldFor) settings.netmail.push_back("IMPORT " + address);
  // The echo areas keep the SEEN-BY lines they toss, so that a test sees
  // them, and send what they toss on only to nodes SEEN-BY does not name.
  if (!echoAreas.empty()) settings.lines.insert(settings.lines.end(), {"IMPORTSEENBY", "CHECKSEENBY"});
  for (const EchoAreaOfTosser& area : echoAreas) {
    fs::create_directories(areaDirectory(area.tag));
    settings.areas.push_back("AREA " + quoted(area.tag) + " " + ownAddresses.front() + " MSG " +
                             quoted(areaDirectory(area.tag)));
    for (const std::string& node : area.exportTo) settings.areas.push_back("EXPORT " + node);
  }
  std::ofstream prefs(directory_ + "/crashmail.prefs", std::ios::binary | std::ios::trunc);
  prefs << crashMailPrefs(settings);
}

TossResult CrashMail::toss(const std::string& packetFile) {
  // TOSSDIR takes only files named as packets are: eight hex digits and .pkt.
  char name[16];
  std::snprintf(name, sizeof name, "%08x.pkt", ++tossed_);
  fs::copy_file(packetFile, directory_ + "/toss/" + name, fs::copy_options::overwrite_existing);

  std::vector<int> before = messageNumbers(netmailDirectory());
  int highest = before.empty() ? 0 : before.back();

  TossResult result;
  result.exitStatus = runTool(command({"TOSSDIR", directory_ + "/toss"}), &result.output);
  // "Tossing 00000001.pkt (0K) from 2:280/1.0 (07-Jun-93 11:00:00) / 4d"
  std::smatch tossing;
  if (std::regex_search(result.output, tossing, std::regex(R"(Tossing \S+ \(\S+\) from (\S+) \()")))
    result.packetOrigin = tossing[1];
  for (int number : messageNumbers(netmailDirectory()))
    if (number > highest)
      result.imported.push_back(
          parseStoredMessage(readWholeFile(netmailDirectory() + "/" + std::to_string(number) + ".msg")));
  return result;
}

int CrashMail::tossInbound(std::string* output) { return runTool(command({"TOSS"}), output); }

int CrashMail::scan(std::string* output) { return runTool(command({"SCAN"}), output); }

std::vector<std::string> CrashMail::command(const std::vector<std::string>& what) const {
  std::vector<std::string> arguments = {"crashmail", "SETTINGS", directory_ + "/crashmail.prefs"};
  arguments.insert(arguments.end(), what.begin(), what.end());
  if (checks_ == PacketChecks::kNone) arguments.push_back("NOSECURITY");
  return arguments;
}

std::vector<std::string> CrashMail::leftovers() const {
  std::vector<std::string> files;
  for (const char* sub : {"inbound", "outbound", "toss"}) {
    std::error_code error;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(directory_ + "/" + sub, error))
      if (!entry.is_directory()) files.push_back(std::string(sub) + "/" + entry.path().filename().string());
  }
  std::sort(files.begin(), files.end());
  return files;
}

std::string CrashMail::log() const { return readWholeFile(directory_ + "/crashmail.log"); }

std::string nodeText(const Address& a) {
  return std::to_string(a.zone) + ":" + std::to_string(a.net) + "/" + std::to_string(a.node);
}

std::string pointText(const Address& a) { return nodeText(a) + "." + std::to_string(a.point); }

std::ostream& operator<<(std::ostream& out, const Address& a) { return out << pointText(a); }

void expectArrivedAsMeant(const StoredMessage& got, const Netmail& want) {
  EXPECT_EQ(got.fromName, want.fromName);
  EXPECT_EQ(got.toName, want.toName);
  EXPECT_EQ(got.subject, want.subject);
  EXPECT_EQ(got.dateTime, want.dateTime);
  EXPECT_EQ((Address{got.origZone, got.origNet, got.origNode, got.origPoint}), want.origin);
  EXPECT_EQ((Address{got.destZone, got.destNet, got.destNode, got.destPoint}), want.destination);
  EXPECT_EQ((got.attribute & StoredMessage::kPrivate) != 0, want.posted.status == "*");
  EXPECT_EQ(got.kludges(), want.kludges);
  std::vector<std::string> lines = got.lines();
  ASSERT_EQ(lines.size(), want.posted.lines.size() + 2) << got.text;
  for (size_t n = 0; n < want.posted.lines.size(); ++n) EXPECT_EQ(lines[n], want.posted.lines[n]);
  EXPECT_EQ(lines[lines.size() - 2].find_first_not_of(' '), std::string::npos) << lines[lines.size() - 2];
  EXPECT_EQ(lines.back(), "---Tarsier " TARSIER_SHORT_VERSION);
}


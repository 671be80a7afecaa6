#include "support/crashmail_files.h"

namespace {

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

}  // namespace

std::string storedMessageBytes(const std::string& from, const std::string& to, const std::string& subject,
                               const std::string& text, const Address& origin, const Address& destination,
                               uint16_t attribute) {
  auto field = [](const std::string& value, size_t width) {
    std::string out = value.substr(0, width - 1);
    out.resize(width, '\0');
    return out;
  };
  std::string bytes = field(from, 36) + field(to, 36) + field(subject, 72) + field("07 May 93  12:34:56", 20);
  // timesRead destNode origNode cost origNet destNet destZone origZone
  // destPoint origPoint replyTo attribute nextReply
  for (int value : {0, int{destination.node}, int{origin.node}, 0, int{origin.net}, int{destination.net},
                    int{destination.zone}, int{origin.zone}, int{destination.point}, int{origin.point}, 0,
                    int{attribute}, 0}) {
    bytes += static_cast<char>(value & 0xFF);
    bytes += static_cast<char>(value >> 8);
  }
  return bytes + text + '\0';
}

std::string crashMailPrefs(const CrashMailSettings& settings) {
  const std::string& home = settings.home;
  const std::string& mainAka = settings.akas.front();
  std::string prefs = "SYSOP " + quoted(settings.sysop) + "\n" +
                      "LOGFILE " + quoted(home + "/crashmail.log") + "\n";
  prefs += "LOGLEVEL ";
  prefs += std::to_string(settings.logLevel);
  prefs += "\nDUPEMODE IGNORE\n"
           "INBOUND " + quoted(settings.inbound) + "\n" +
           "OUTBOUND " + quoted(settings.outbound) + "\n" +
           "TEMPDIR " + quoted(home + "/tmp") + "\n" +
           "CREATEPKTDIR " + quoted(home + "/tmp") + "\n" +
           "PACKETDIR " + quoted(settings.outbound) + "\n" +
           "STATSFILE " + quoted(home + "/crashmail.stats") + "\n";
  for (const std::string& aka : settings.akas) prefs += "AKA " + aka + "\n";
  for (const std::string& line : settings.lines) prefs += line + "\n";
  prefs += "NETMAIL \"NETMAIL\" " + mainAka + " MSG " + quoted(home + "/netmail") + "\n";
  for (const std::string& line : settings.netmail) prefs += line + "\n";
  prefs += "AREA \"BAD\" " + mainAka + " MSG " + quoted(home + "/bad") + "\n";
  for (const std::string& line : settings.areas) prefs += line + "\n";
  return prefs;
}

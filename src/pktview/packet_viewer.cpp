// The viewer's command line and exit status.
#include "pktview/packet_viewer.h"

#include "common/command_line.h"
#include "common/failure.h"
#include "common/file_system.h"
#include "pktformat/packet_reader.h"
#include "pktview/packet_report.h"

namespace {

constexpr const char* kUsage =
    "Usage: tarsier-pkt [--] FILE...\n"
    "       tarsier-pkt --help | --version\n"
    "Shows each FidoNet type-2 packet: its header, every message (addresses,\n"
    "attributes, date, names, subject, kludge lines, text) and a verdict, OK or\n"
    "where the packet is damaged.\n"
    "\n"
    "  --           every argument after it is a file, even one beginning with -\n"
    "  -h, --help   this text\n"
    "  --version    the version\n"
    "\n"
    "Exit status: 0 every file is a valid packet; 1 a packet is damaged; 2 a\n"
    "command line not understood or a file that cannot be read.\n"
    "See tarsier-pkt(1).\n";
constexpr const char* kProgram = "tarsier-pkt: ";

}  // namespace

int runPacketViewer(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
  using namespace PacketViewerStatus;
  std::vector<std::string> files;
  bool optionsEnded = false;
  for (const std::string& argument : arguments) {
    if (optionsEnded || ((argument.empty() || argument[0] != '-' || argument == "-") && !isHelpArgument(argument))) {
      files.push_back(argument);
    } else if (argument == "--") {
      optionsEnded = true;
    } else if (isHelpArgument(argument)) {
      out << kUsage;
      return kAllValid;
    } else if (isVersionArgument(argument)) {
      out << versionAnswer("tarsier-pkt");
      return kAllValid;
    } else {
      err << kProgram << "unknown option " << visibleText(argument) << "\n" << kUsage;
      return kUsageOrUnreadable;
    }
  }
  if (files.empty()) {
    err << kUsage;
    return kUsageOrUnreadable;
  }

  bool anyDamaged = false;
  bool anyUnreadable = false;
  bool anyShown = false;
  for (const std::string& name : files) {
    if (!fileSystem().isRegularFile(name)) {
      err << kProgram << visibleText(name) << ": "
          << (fileSystem().isDirectory(name) ? "is a directory" : "no such file") << '\n';
      anyUnreadable = true;
      continue;
    }
    PacketView packet;
    try {
      packet = readPacketFile(name);
    } catch (const Failure& failure) {
      err << kProgram << visibleText(name) << ": cannot be read (error " << failure.errorNumber << ": "
          << visibleText(failure.what()) << ")\n";
      anyUnreadable = true;
      continue;
    }
    if (anyShown) out << '\n';
    writePacketReport(out, name, packet);
    anyShown = true;
    anyDamaged = anyDamaged || !packet.valid;
  }
  out.flush();
  if (anyUnreadable) return kUsageOrUnreadable;
  return anyDamaged ? kDamaged : kAllValid;
}

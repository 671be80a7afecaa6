#include "run/settings_check.h"

#include <climits>

#include "address/subject_address.h"
#include "address/route_choice.h"
#include "common/error_number.h"
#include "common/file_system.h"
#include "common/text.h"
#include "config/configuration.h"
#include "echo/echo_areas.h"

namespace {

void checkAddress(const std::string& keyword, const std::string& value) {
  if (!isExporterAddress(value)) badSetting(ErrorNumber::kIllegalFunctionCall, keyword, value, "not a zone:net/node[.point] address");
}

void checkPath(const std::string& keyword, const std::string& path, bool directory) {
  if (path.empty()) badSetting(ErrorNumber::kBadFileName, keyword, path, "no path given");
  if (path.size() >= static_cast<size_t>(PATH_MAX))
    badSetting(ErrorNumber::kBadFileName, keyword, path.substr(0, 40) + "...", "longer than the system's path limit");
  if (directory && !fileSystem().isDirectory(path))
    badSetting(ErrorNumber::kPathNotFound, keyword, path, "the directory does not exist");
  if (!directory && !fileSystem().isRegularFile(path))
    badSetting(ErrorNumber::kFileNotFound, keyword, path, "the message base does not exist");
}

// No FLAVOR line gives normal mail; a line gives one of the mailer's
// flavours, or nothing is exported.
void checkFlavor() {
  auto line = settings.lines.find("FLAVOR");
  if (settings.flavor.empty() && (line == settings.lines.end() || line->second == 0)) {
    settings.flavor = kDefaultPacketFlavor;
    return;
  }
  std::string flavor = upperCase(settings.flavor);
  for (std::string_view known : kPacketFlavors)
    if (flavor == known) return;
  badSetting(ErrorNumber::kIllegalFunctionCall, "FLAVOR", settings.flavor,
             "not a mailer's flavour: OUT CUT DUT HUT IUT");
}

}  // namespace

void checkSettings() {
  checkAddress("ADDRESS", settings.address);
  // AKA1 may be left empty by a board without other zones; the AKAs after
  // the first empty one are never looked at.
  for (size_t i = 0; i < settings.aka.size() && !settings.aka[i].empty(); ++i)
    checkAddress("AKA" + std::to_string(i + 1), settings.aka[i]);
  checkPath("MSGBASE", settings.msgBase, false);
  checkPath("OUTBOUND", settings.outbound, true);
  checkFlavor();
  checkRouteSettings();
  checkOriginText(settings);
  readEchoAreas(settings);
}

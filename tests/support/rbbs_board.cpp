#include "support/rbbs_board.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "msgbase/record_layout.h"
#include "support/checks.h"
#include "support/tools.h"

namespace fs = std::filesystem;

namespace {

const char* const kArchives[] = {"RBBS-EXE.ZIP", "RBBS-TXT.ZIP", "RBBS-DOC.ZIP"};
const char* const kLeftOut[] = {"XFER/RBBSZIP.ZIP", "XFER/ARCVIEW.COM"};

void writeBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  if (!out) throw std::runtime_error("cannot write " + path);
}

// Info-ZIP's unzip, which reads every method of the 1990 archives (several
// members are imploded, which newer readers such as libarchive refuse).
void unpackArchive(const std::string& archivePath, const std::string& into) {
  std::vector<std::string> command = {"unzip", "-qq", "-o", archivePath, "-d", into};
  for (const char* skipped : kLeftOut) command.insert(command.end(), {"-x", skipped});
  std::string output;
  // Status 11: none of the names to leave out is in this archive.
  const int status = runTool(command, &output);
  if (status != 0 && status != 11) throw std::runtime_error(archivePath + ": unzip status " + std::to_string(status) + ": " + output);
}

// The lines of RBBS-PC.DEF (CR LF ends each; what follows the last one, the
// Ctrl-Z, is kept as the last element).
std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
    lines.push_back(text.substr(start, end - start));
  lines.push_back(text.substr(start));
  return lines;
}

std::vector<std::string> splitFields(const std::string& line) {
  std::vector<std::string> fields;
  size_t start = 0;
  for (size_t end; (end = line.find(',', start)) != std::string::npos; start = end + 1)
    fields.push_back(line.substr(start, end - start));
  fields.push_back(line.substr(start));
  return fields;
}

template <typename Parts>
std::string joined(const Parts& parts, const std::string& separator) {
  std::string text;
  for (size_t n = 0; n < parts.size(); ++n) text += (n ? separator : "") + parts[n];
  return text;
}

}  // namespace

// The board answers at once (no rings: the emulated line has carrier the
// moment DOSBox connects it), and talks to the caller at 19200 bps. RBBS-PC
// takes the caller's speed from the modem's CONNECT result and would run the
// call at 300 bps (the plain CONNECT means 300): a new caller's first call
// then takes over five minutes, most of it the sample board's texts coming
// down the line. A board behind a modem that keeps its port at one speed is
// set to open the port at that speed and leave it there; that is what these
// settings say, and a call takes seconds.
const std::vector<BoardSetting> kLineSettings = {
    {2, 9, "\"COM0\"", "\"COM1\"", "221 communications port (COM0 is the local console only)"},
    {2, 11, "\"ATM0Q1S2=255S10=30E0Q0X1S0=254  \"", "\"ATM0Q1S2=255S10=30E0Q0X1S0=1  \"",
     "225 command to initialize the modem: answer on the first ring, as CONFIG writes it for 0 rings"},
    {12, 3, "1", "0", "224 number of rings to wait before answering: the modem answers"},
    {6, 32, "\"2400\"", "\"19200\"", "228 baud rate to initially open modem at"},
    {11, 10, "0", "-1", "237 leave modem at initial baud rate (do not match the caller's)"},
};

std::string rbbsDistributionDirectory() {
  const char* fromEnvironment = std::getenv("TARSIER_RBBS_PC");
  if (fromEnvironment && *fromEnvironment) return fromEnvironment;
  return fs::path(TARSIER_RBBS_PC_DIR).lexically_normal().string();
}

std::string missingDistribution(const std::string& directory) {
  for (const char* archive : kArchives) {
    const std::string path = directory + "/" + archive;
    if (!fs::is_regular_file(path))
      return "the RBBS-PC distribution is not there: " + path +
             " is missing (set TARSIER_RBBS_PC to the directory holding RBBS-EXE.ZIP, RBBS-TXT.ZIP and RBBS-DOC.ZIP)";
  }
  return "";
}

void unpackBoard(const std::string& distribution, const std::string& boardDirectory) {
  fs::create_directories(boardDirectory);
  for (const char* archive : kArchives) unpackArchive(distribution + "/" + archive, boardDirectory);
}

void applyBoardSettings(const std::string& boardDirectory, const std::vector<BoardSetting>& settings) {
  const std::string path = boardDirectory + "/RBBS-PC.DEF";
  std::vector<std::string> lines = splitLines(readWholeFile(path));
  for (const BoardSetting& setting : settings) {
    if (setting.line < 1 || static_cast<size_t>(setting.line) >= lines.size())
      throw std::runtime_error(path + " has no line " + std::to_string(setting.line));
    std::vector<std::string> fields = splitFields(lines[setting.line - 1]);
    if (setting.field < 1 || static_cast<size_t>(setting.field) > fields.size() ||
        fields[setting.field - 1] != setting.was)
      throw std::runtime_error(path + " line " + std::to_string(setting.line) + " field " +
                               std::to_string(setting.field) + " is not " + setting.was + " (" + setting.meaning + ")");
    fields[setting.field - 1] = setting.becomes;
    lines[setting.line - 1] = joined(fields, ",");
  }
  writeBytes(path, joined(lines, "\r\n"));
}

void preformatConference(const std::string& boardDirectory, const std::string& name) {
  if (name.empty() || name.size() > 7) throw std::runtime_error("a conference name has 1 to 7 characters: " + name);
  const std::string main = readWholeFile(boardDirectory + "/MAINM.DEF");
  if (main.size() < 3 * kRecordSize || main.size() % kRecordSize != 0)
    throw std::runtime_error(boardDirectory + "/MAINM.DEF is no pre-formatted message file");
  std::string checkpoint = main.substr(0, kRecordSize);
  auto put = [&](const RecordField& field, const std::string& text) {
    checkpoint.replace(field.offset, field.width, (text + std::string(field.width, ' ')).substr(0, field.width));
  };
  const std::string firstMessage = std::to_string(std::stoi(std::string(CheckpointLayout::kFirstMessageRecord.in(checkpoint))));
  const int lastRecord = std::stoi(std::string(CheckpointLayout::kMessageEndRecord.in(checkpoint)));
  if (std::stoi(firstMessage) != NodeLayout::kFirstNodeRecord + 1 || lastRecord * kRecordSize != main.size())
    throw std::runtime_error(boardDirectory + "/MAINM.DEF is not the one-node pre-formatted sample");
  put(CheckpointLayout::kHighestMessageNumber, " 0");
  put(CheckpointLayout::kNextAvailableRecord, " " + firstMessage);
  const std::string nodeRecord = main.substr(kRecordSize, kRecordSize);
  if (NodeLayout::kActivity.in(nodeRecord)[0] != NodeLayout::kIdle)
    throw std::runtime_error(boardDirectory + "/MAINM.DEF's node record is not idle");
  const std::string blanks(main.size() - 2 * kRecordSize, ' ');
  writeBytes(boardDirectory + "/" + name + "M.DEF", checkpoint + nodeRecord + blanks);
}

std::string dosboxConfig(const std::string& boardDirectory, int linePort) {
  return "[sdl]\nfullscreen=false\n"
         "[dosbox]\nmemsize=16\n"
         "[cpu]\ncore=auto\ncycles=max\n"
         "[mixer]\nnosound=true\n"
         "[speaker]\npcspeaker=false\n"
         "[serial]\nserial1=nullmodem server:127.0.0.1 port:" + std::to_string(linePort) + " usedtr:1\n"
         "serial2=disabled\nserial3=disabled\nserial4=disabled\n"
         "[autoexec]\nmount c \"" + boardDirectory + "\"\nc:\nRBBS-PC.EXE\n";
}

BoardUnderDosbox::BoardUnderDosbox(const std::string& boardDirectory, int linePort, const std::string& name) {
  const std::string configFile = boardDirectory + "/" + name + ".conf";
  writeBytes(configFile, dosboxConfig(boardDirectory, linePort));
  const std::string dosbox = findTool("dosbox");
  process_ = std::make_unique<BackgroundProcess>(
      dosbox.empty() ? "/usr/bin/dosbox" : dosbox, std::vector<std::string>{"-conf", configFile},
      boardDirectory + "/" + name + ".console",
      std::vector<std::string>{"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy", "HOME=" + boardDirectory});
}

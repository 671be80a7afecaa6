// The real board: RBBS-PC 17.3 laid out from its 1990 distribution (the
// archives RBBS-EXE.ZIP, RBBS-TXT.ZIP and RBBS-DOC.ZIP) and run under DOSBox
// with its communications port on a TCP port of 127.0.0.1.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "support/process.h"

// The directory that holds the distribution: $TARSIER_RBBS_PC when set,
// otherwise rbbs-pc in the shared directory beside the source tree.
std::string rbbsDistributionDirectory();

// The reason the board cannot be laid out from that directory (it or one of
// the archives is missing, naming the path looked at), or "" when it can.
std::string missingDistribution(const std::string& directory);

// Unpacks the three archives into the board directory, as a sysop installs
// the board, leaving out the file-transfer extras (XFER/RBBSZIP.ZIP,
// XFER/ARCVIEW.COM) the board does not need. Throws std::runtime_error when
// an archive cannot be read.
void unpackBoard(const std::string& distribution, const std::string& boardDirectory);

// The changes to the sample board's RBBS-PC.DEF that put it on the emulated
// line, each a field of one line of the file (comma-separated, as CONFIG
// writes it), with the value CONFIG would write.
struct BoardSetting {
  int line;             // 1-based
  int field;            // 1-based
  const char* was;      // the distribution's value, checked before the change
  const char* becomes;
  const char* meaning;  // the CONFIG parameter, in the sysop's manual's words
};
extern const std::vector<BoardSetting> kLineSettings;

// Rewrites RBBS-PC.DEF in the board directory with the settings. Throws
// std::runtime_error when a field does not hold the value it was expected to.
void applyBoardSettings(const std::string& boardDirectory, const std::vector<BoardSetting>& settings);

// Makes the conference NAME (at most seven characters) on the board: its
// message file NAMEM.DEF pre-formatted as CONFIG's parameter 167 makes one,
// in the layout of the distribution's own pre-formatted MAINM.DEF, from
// which it is made: that file's checkpoint record with no message in it
// (last message 0; the next available record the first message record, the
// one after the node record), its node record as the board leaves it idle,
// then blank records up to the checkpoint's last record. The checkpoint's
// other columns (the auto-add security that lets a caller J)oin, the size,
// the maximum number of messages) stay the sample's. Call it before the
// board's first call, while MAINM.DEF is as it came. Throws
// std::runtime_error when MAINM.DEF is not a pre-formatted message file.
void preformatConference(const std::string& boardDirectory, const std::string& name);

// DOSBox's configuration for the board: no sound, the CPU as fast as it
// goes, the board's directory as C:, COM1 a null modem that dials
// 127.0.0.1:linePort once the board raises DTR (and then keeps carrier on),
// RBBS-PC started from the autoexec section.
std::string dosboxConfig(const std::string& boardDirectory, int linePort);

// DOSBox running the board headless (no window, no sound device) with its
// own HOME in the board's directory; stopped by its process id when the
// object goes. A call ends with the board's hang-up; the board then waits
// for the next call, which it does not answer on the same start, so every
// call is one DOSBox start.
class BoardUnderDosbox {
 public:
  BoardUnderDosbox(const std::string& boardDirectory, int linePort, const std::string& name);
  bool started() const { return process_->started(); }
  bool running() { return process_->running(); }
  void stop() { process_->stop(); }
  std::string console() const { return process_->console(); }

 private:
  std::unique_ptr<BackgroundProcess> process_;
};

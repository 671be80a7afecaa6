// A scratch board whose message base the tests open the way the run opens
// it, with the program-wide state fresh for every test.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "common/failure.h"
#include "common/file_system.h"
#include "common/program_state.h"
#include "config/configuration.h"
#include "console/console.h"
#include "scan/message_base.h"
#include "scan/scan_reset.h"
#include "support/board.h"
#include "support/checks.h"

inline constexpr const char* kBaseName = "MAINM.DEF";

// The records the export's scan works on back to their start: the
// settings, the run's records and the scan's own.
inline void resetScanState() {
  resetSettings();
  resetRunRecords();
  resetScanRecords();
}

class MessageBaseFixture : public ::testing::Test {
 protected:
  MessageBaseFixture() {
    resetScanState();
    console.reset();
    settings.msgBase = kBaseName;
  }
  ~MessageBaseFixture() override {
    setFileSystem(nullptr);
    resetScanState();
  }

  // Writes the message base file and runs the checkpoint step over it.
  void openBase(const std::string& bytes) {
    board.writeFile(kBaseName, bytes);
    openMessageBase();
  }
  void openBase(const MessageBaseBuilder& builder) { openBase(builder.bytes()); }
  std::string baseBytes() const { return board.readFile(kBaseName); }

  ScratchBoard board;
};



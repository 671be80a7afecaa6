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
#include "run/program_reset.h"
#include "support/board.h"
#include "support/checks.h"

inline constexpr const char* kBaseName = "MAINM.DEF";

class MessageBaseFixture : public ::testing::Test {
 protected:
  MessageBaseFixture() {
    resetProgramState();
    console.reset();
    settings.msgBase = kBaseName;
  }
  ~MessageBaseFixture() override {
    setFileSystem(nullptr);
    resetProgramState();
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



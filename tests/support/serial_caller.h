// A caller on a board's serial line, played from a table. DOSBox's null
// modem connects the emulated COM1 to a TCP port; the caller listens on
// 127.0.0.1 and DOSBox dials in to it once the board raises DTR. The caller
// plays the modem's part of the handshake ("OK" to the board's AT commands,
// then "CONNECT"), then answers the board's prompts in order: each answer is
// sent, with a CR, once its prompt has come after the previous answer, and
// a prompt that does not come in its time ends the call as failed. What the
// board sent (which includes its echo of every answer) is the transcript.
#pragma once

#include <chrono>
#include <string>
#include <vector>

// One prompt of the board, as it appears on the line, and what the caller
// types at it.
struct Exchange {
  std::string prompt;
  std::string answer;
  std::chrono::seconds timeout{20};
};

class SerialCaller {
 public:
  // Listens on a free port of 127.0.0.1; port() is -1 when none could be had.
  SerialCaller();
  ~SerialCaller();
  SerialCaller(const SerialCaller&) = delete;
  SerialCaller& operator=(const SerialCaller&) = delete;

  int port() const { return port_; }

  // A prompt that may come at any point of the call (the board's "More"
  // after a screenful), answered whenever it comes.
  void answerWhenever(const std::string& prompt, const std::string& answer);

  // Takes the board's line when DOSBox connects it, answers the board's
  // modem commands, and reports the connection once the board has been
  // quiet for a moment, again every ten seconds until the board speaks.
  // Returns "" or what went wrong.
  std::string answerLine(std::chrono::seconds limit);

  // Plays the call; returns "" or the prompt that did not come.
  std::string play(const std::vector<Exchange>& call);

  // Waits for the text to come after the last answer; false on timeout or a
  // closed line.
  bool waitFor(const std::string& text, std::chrono::seconds limit);

  // Everything the board has sent, as it came.
  const std::string& transcript() const { return received_; }
  // The transcript as lines (CR LF, CR and LF each end one), ready to print.
  std::string readableTranscript() const;

 private:
  // Reads what the board sends for up to the given time; false once the
  // line is closed.
  bool receive(std::chrono::milliseconds limit);
  void send(const std::string& text);
  void answerStandingPrompts();

  int listenFd_ = -1;
  int lineFd_ = -1;
  int port_ = -1;
  std::string received_;
  size_t answeredUpTo_ = 0;  // where the text after the last answer begins
  std::vector<Exchange> standing_;
};

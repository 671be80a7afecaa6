#include "support/serial_caller.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

namespace {

constexpr char kConnect[] = "CONNECT\r";
constexpr char kOk[] = "OK\r";
// The board sends its modem set-up first; the connection is reported once
// the line has been quiet this long, as a modem would after its last OK.
constexpr milliseconds kQuietBeforeConnect{3000};
constexpr milliseconds kConnectRetry{10000};

}  // namespace

SerialCaller::SerialCaller() {
  listenFd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listenFd_ < 0) return;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  socklen_t length = sizeof address;
  if (bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && listen(listenFd_, 1) == 0 &&
      getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &length) == 0)
    port_ = ntohs(address.sin_port);
}

SerialCaller::~SerialCaller() {
  if (lineFd_ >= 0) close(lineFd_);
  if (listenFd_ >= 0) close(listenFd_);
}

void SerialCaller::answerWhenever(const std::string& prompt, const std::string& answer) {
  standing_.push_back({prompt, answer});
}

std::string SerialCaller::answerLine(std::chrono::seconds limit) {
  if (port_ < 0) return "no port to listen on";
  pollfd waiting{listenFd_, POLLIN, 0};
  const int ready = poll(&waiting, 1, static_cast<int>(std::chrono::duration_cast<milliseconds>(limit).count()));
  if (ready <= 0) return "DOSBox did not connect the board's line within " + std::to_string(limit.count()) + " s";
  lineFd_ = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
  if (lineFd_ < 0) return std::string("accept: ") + std::strerror(errno);

  const Clock::time_point deadline = Clock::now() + limit;
  Clock::time_point lastHeard = Clock::now();
  Clock::time_point connectSent{};
  size_t modemCommandsUpTo = 0;
  while (Clock::now() < deadline) {
    const size_t before = received_.size();
    if (!receive(milliseconds(100))) return "the board closed the line before the call";
    if (received_.size() > before) lastHeard = Clock::now();
    // Every modem command the board sends ends in CR and gets an OK.
    for (size_t end; (end = received_.find('\r', modemCommandsUpTo)) != std::string::npos; modemCommandsUpTo = end + 1)
      if (received_.compare(modemCommandsUpTo, 2, "AT") == 0) send(kOk);
    if (connectSent != Clock::time_point{}) {
      if (received_.size() > modemCommandsUpTo) {
        answeredUpTo_ = modemCommandsUpTo;
        return "";
      }
      if (Clock::now() - connectSent < kConnectRetry) continue;
    } else if (Clock::now() - lastHeard < kQuietBeforeConnect) {
      continue;
    }
    send(kConnect);
    connectSent = Clock::now();
  }
  return "the board did not greet the caller within " + std::to_string(limit.count()) + " s";
}

std::string SerialCaller::play(const std::vector<Exchange>& call) {
  for (const Exchange& exchange : call) {
    if (!waitFor(exchange.prompt, exchange.timeout))
      return "no \"" + exchange.prompt + "\" within " + std::to_string(exchange.timeout.count()) + " s";
    send(exchange.answer + "\r");
  }
  return "";
}

bool SerialCaller::waitFor(const std::string& text, std::chrono::seconds limit) {
  const Clock::time_point deadline = Clock::now() + limit;
  for (;;) {
    const size_t found = received_.find(text, answeredUpTo_);
    if (found != std::string::npos) {
      answeredUpTo_ = found + text.size();
      return true;
    }
    answerStandingPrompts();
    if (Clock::now() >= deadline) return false;
    if (!receive(milliseconds(100))) return false;
  }
}

void SerialCaller::answerStandingPrompts() {
  for (const Exchange& standing : standing_) {
    const size_t found = received_.find(standing.prompt, answeredUpTo_);
    if (found == std::string::npos) continue;
    answeredUpTo_ = found + standing.prompt.size();
    send(standing.answer + "\r");
  }
}

bool SerialCaller::receive(milliseconds limit) {
  if (lineFd_ < 0) return false;
  pollfd line{lineFd_, POLLIN, 0};
  if (poll(&line, 1, static_cast<int>(limit.count())) <= 0) return true;
  char buffer[4096];
  const ssize_t n = read(lineFd_, buffer, sizeof buffer);
  if (n <= 0) return n < 0 && errno == EINTR;
  received_.append(buffer, static_cast<size_t>(n));
  return true;
}

void SerialCaller::send(const std::string& text) {
  size_t sent = 0;
  while (lineFd_ >= 0 && sent < text.size()) {
    const ssize_t n = write(lineFd_, text.data() + sent, text.size() - sent);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    sent += static_cast<size_t>(n);
  }
}

std::string SerialCaller::readableTranscript() const {
  std::string text;
  for (size_t i = 0; i < received_.size(); ++i) {
    const char c = received_[i];
    if (c == '\r') {
      text += '\n';
      if (i + 1 < received_.size() && received_[i + 1] == '\n') ++i;
    } else if (c == '\n' || c == '\t' || (c >= ' ' && c < 0x7F)) {
      text += c;
    } else {
      static const char kHex[] = "0123456789ABCDEF";
      const auto byte = static_cast<unsigned char>(c);
      text += std::string("\\x") + kHex[byte >> 4] + kHex[byte & 15];
    }
  }
  return text;
}

// latency_benchmark: how long mail waits on the board, both ways, measured
// side by side in one run. A program to run by hand, not a test.
//
// Export: a caller's netmail is posted into MAINM.DEF by msgform (as the
// board posts one); the moment the writer closes the file is the moment
// systemd's tarsier@BOARD.path (PathChanged) is told. Here an inotify
// watch on the message base for that close stands in for systemd, and
// starts tarsier --quiet as the path unit's service would; the figure runs
// from the close to tarsier's end, when the packet is in the outbound. What
// systemd itself adds between the two (the unit's start, its user and
// sandbox) is not in it. Measured over a message base with no other mail
// and over one with 5 000 netmails already exported, as every run scans the
// headers from the first message.
//
// Toss: the board's binkd (the packaged example, its paths moved into the
// scratch directory, its hook pointed at this build's tarsier-toss) listens
// on 127.0.0.1; another binkd calls it and sends a packet with one
// netmail. The figure runs from the packet's arrival (binkd renames the
// received file to its .pkt name in the inbound, or links it there) to the netmail's message
// in MAINM.DEF, posted by the toss binkd's hook started; beside it the
// whole call, from the other binkd's start.
//
//   latency_benchmark [--runs N] [--dir DIRECTORY]
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "support/board.h"
#include "support/binkd.h"
#include "support/inbound_packets.h"
#include "support/process.h"
#include "support/whole_file.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double millisecondsBetween(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

void writeText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

// Runs a program to its end, standard input and output on /dev/null; its
// exit status, -1 for an end by a signal.
int runQuietly(const std::vector<std::string>& command) {
  pid_t child = fork();
  if (child == 0) {
    std::vector<char*> argv;
    for (const std::string& argument : command) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    const int nothing = open("/dev/null", O_RDWR);
    for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) dup2(nothing, fd);
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Waits up to the limit for an inotify event on fd whose mask has one of
// the bits and, when a pattern is given, whose name matches it; the time
// it was read.
std::optional<Clock::time_point> waitForEvent(int fd, uint32_t bits, const std::regex* name,
                                              std::chrono::milliseconds limit) {
  const Clock::time_point deadline = Clock::now() + limit;
  alignas(inotify_event) char buffer[4096];
  while (Clock::now() < deadline) {
    pollfd ready{fd, POLLIN, 0};
    int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count());
    if (poll(&ready, 1, std::max(left, 1)) <= 0) continue;
    ssize_t got = read(fd, buffer, sizeof buffer);
    const Clock::time_point at = Clock::now();
    for (ssize_t offset = 0; offset < got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
      offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      if (!(event->mask & bits)) continue;
      if (name == nullptr || (event->len > 0 && std::regex_match(std::string(event->name), *name))) return at;
    }
  }
  return std::nullopt;
}

struct Figures {
  std::vector<double> values;
  void add(double value) { values.push_back(value); }
  double median() const {
    std::vector<double> sorted = values;
    std::sort(sorted.begin(), sorted.end());
    return sorted.empty() ? 0 : sorted[sorted.size() / 2];
  }
  double low() const { return values.empty() ? 0 : *std::min_element(values.begin(), values.end()); }
  double high() const { return values.empty() ? 0 : *std::max_element(values.begin(), values.end()); }
};

void printFigures(const char* what, const Figures& figures) {
  std::printf("  %-58s median %7.1f ms   (%.1f-%.1f ms, %zu runs)\n", what, figures.median(), figures.low(),
              figures.high(), figures.values.size());
}

// The export's latency over a board with already exported netmails.
bool measureExport(const fs::path& root, int exported, int runs) {
  const fs::path board = root / ("export-" + std::to_string(exported));
  fs::create_directories(board / "OUT");
  fs::current_path(board);
  writeText("TARSIER.CFG", "SYSOP Jane Sysop\r\nMSGBASE MAINM.DEF\r\nADDRESS 1:234/5\r\nAKA1 2:280/1\r\n"
                           "FLAVOR OUT\r\nOUTBOUND OUT\r\n");
  MessageBaseBuilder base;
  base.lastRecord(32767);
  for (int i = 0; i < exported; ++i)
    base.add(netmail(" ", "JOHN CALLER", "BOB NODE", "1:234/10", "05-07-93", "09:05:00",
                     {"Netmail " + std::to_string(i) + "."}));
  base.writeTo("MAINM.DEF");
  if (exported > 0 && runQuietly({TARSIER_BINARY}) != 0) {
    std::fprintf(stderr, "latency_benchmark: the first export failed in %s\n", board.c_str());
    return false;
  }
  fs::remove_all("OUT");
  fs::create_directory("OUT");

  Figures closeToPacket, postToClose;
  for (int run = 0; run < runs; ++run) {
    writeText("LETTER.TXT", "JOHN CALLER\r\n1:234/10\r\nNetmail to go out now.\r\n");
    // The path unit's watch, armed before the post and dropped before the
    // run, as systemd does while the service runs.
    int watch = inotify_init1(IN_CLOEXEC);
    inotify_add_watch(watch, "MAINM.DEF", IN_CLOSE_WRITE);
    const Clock::time_point posting = Clock::now();
    if (runQuietly({MSGFORM_BINARY, "/LTR:LETTER.TXT", "/MSG:MAINM.DEF", "/TO:BOB", "NODE"}) != 0) {
      std::fprintf(stderr, "latency_benchmark: msgform failed in %s\n", board.c_str());
      return false;
    }
    std::optional<Clock::time_point> closed = waitForEvent(watch, IN_CLOSE_WRITE, nullptr, std::chrono::seconds(5));
    close(watch);
    if (!closed) {
      std::fprintf(stderr, "latency_benchmark: no close of MAINM.DEF seen\n");
      return false;
    }
    int status = runQuietly({TARSIER_BINARY, "--quiet"});
    // A build whose tarsier has no --quiet yet refuses it with status 2
    // and touches nothing; the unit's run is then the plain one.
    if (status == 2) status = runQuietly({TARSIER_BINARY});
    const Clock::time_point done = Clock::now();
    if (status != 0 || !fs::exists("OUT/00EA000A.OUT")) {
      std::fprintf(stderr, "latency_benchmark: the export ended with %d and no packet in %s\n", status, board.c_str());
      return false;
    }
    closeToPacket.add(millisecondsBetween(*closed, done));
    postToClose.add(millisecondsBetween(posting, *closed));
    fs::remove("OUT/00EA000A.OUT");  // sent by the mailer
  }
  std::printf("export, %d netmails already exported in MAINM.DEF:\n", exported);
  printFigures("msgform's post, from its start to its close", postToClose);
  printFigures("close of MAINM.DEF -> packet in the outbound (tarsier)", closeToPacket);
  return true;
}

// The packaged binkd example with the scratch directory's paths, listening
// at port on 127.0.0.1, its hook starting this build's tarsier-toss.
std::string boardBinkdConfig(const fs::path& root, int port) {
  std::string text = readWholeFile(std::string(TARSIER_PACKAGING_EXAMPLES) + "/binkd.cfg");
  auto replaceAll = [&](const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
      text.replace(at, from.size(), to);
  };
  replaceAll("/var/log/binkd/binkd", (root / "binkd.log").string());
  replaceAll("/var/spool/ftn", (root / "spool").string());
  replaceAll("/srv/bbs", (root / "board").string());
  replaceAll("exec tarsier-toss ", std::string("exec ") + TARSIER_TOSS_BINARY + " ");
  replaceAll("iport 24554", "iport " + std::to_string(port));
  replaceAll("listen 192.0.2.5", "listen 127.0.0.1");
  text = std::regex_replace(text, std::regex("\nnode [^\n]*"), "");
  return text + "node 1:234/10@fidonet - -\n";
}

bool measureToss(const fs::path& parent, int runs) {
  const fs::path root = parent / "toss";
  for (const char* directory : {"board", "spool/out", "spool/in", "peer/out", "peer/in"})
    fs::create_directories(root / directory);
  fs::current_path(root / "board");
  writeText("TARSIER.CFG", "SYSOP Jane Sysop\r\nMSGBASE MAINM.DEF\r\nADDRESS 1:234/5\r\nFLAVOR OUT\r\nOUTBOUND " +
                               (root / "spool/out").string() + "\r\nINBOUND " + (root / "spool/in").string() + "\r\n");
  BoardMessage welcome;
  welcome.subject = "Welcome";
  MessageBaseBuilder().lastRecord(32767).add(welcome).writeTo("MAINM.DEF");

  const std::string binkd = fs::exists("/usr/sbin/binkd") ? "/usr/sbin/binkd" : "/usr/bin/binkd";
  if (!fs::exists(binkd)) {
    std::printf("toss: skipped, binkd is not installed (apt-get install binkd)\n");
    return true;
  }
  const int port = freePort();
  writeText((root / "binkd.cfg").string(), boardBinkdConfig(root, port));
  writeText((root / "peer.cfg").string(),
            binkdConfig({.name = "Other system", .sysop = "Peter Point", .logFile = (root / "peer.log").string(),
                         .outbound = (root / "peer/out").string(), .mainZone = 1, .addresses = {"1:234/10"},
                         .inbound = (root / "peer/in").string(), .listenPort = 0, .nodes = {{"1:234/5", port}}}));
  BackgroundProcess listener(binkd, {"-s", (root / "binkd.cfg").string()}, (root / "binkd.console").string());
  if (!waitUntil([&] { return readWholeFile((root / "binkd.log").string()).find("listen on 127.0.0.1:") !=
                              std::string::npos; }, std::chrono::seconds(10))) {
    std::fprintf(stderr, "latency_benchmark: the board's binkd does not listen:\n%s", listener.console().c_str());
    return false;
  }

  const std::regex packetName(R"([0-9a-f]{8}\.pkt)");
  Figures arrivalToPosted, callToPosted;
  size_t messages = boardMessages(readWholeFile("MAINM.DEF")).size();
  for (int run = 0; run < runs; ++run) {
    writeText((root / "peer/out/00ea0005.out").string(),
              packetBytes({.messages = {netmailTo("Jane Sysop", 1000 + run)}}));
    int watch = inotify_init1(IN_CLOEXEC);
    inotify_add_watch(watch, (root / "spool/in").c_str(), IN_MOVED_TO | IN_CREATE | IN_CLOSE_WRITE);
    const Clock::time_point calling = Clock::now();
    BackgroundProcess call(binkd, {"-p", "-P", "1:234/5", (root / "peer.cfg").string()},
                           (root / "call.console").string());
    std::optional<Clock::time_point> arrived = waitForEvent(watch, IN_MOVED_TO | IN_CREATE | IN_CLOSE_WRITE, &packetName,
                                                            std::chrono::seconds(30));
    close(watch);
    if (!arrived) {
      std::fprintf(stderr, "latency_benchmark: no packet arrived:\n%s", readWholeFile((root / "binkd.log").string()).c_str());
      return false;
    }
    // The toss posts the netmail and closes the message base; polled every
    // millisecond, as the base is small.
    Clock::time_point posted;
    bool found = false;
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(30);
    while (!found && Clock::now() < deadline) {
      if (boardMessages(readWholeFile("MAINM.DEF")).size() > messages) {
        posted = Clock::now();
        found = true;
      } else {
        usleep(1000);
      }
    }
    call.waitForExit(std::chrono::seconds(30));
    if (!found) {
      std::fprintf(stderr, "latency_benchmark: the hook posted nothing:\n%s", readWholeFile("TARSIER.LOG").c_str());
      return false;
    }
    ++messages;
    arrivalToPosted.add(millisecondsBetween(*arrived, posted));
    callToPosted.add(millisecondsBetween(calling, posted));
    // The next arrival waits until this toss has let go of the board.
    waitUntil([&] { return fs::is_empty(root / "spool/in"); }, std::chrono::seconds(10));
  }
  std::printf("toss, through binkd's hook over 127.0.0.1:\n");
  printFigures("packet's arrival in the inbound -> message in MAINM.DEF", arrivalToPosted);
  printFigures("the other system's call started -> message in MAINM.DEF", callToPosted);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 15;
  fs::path dir = fs::temp_directory_path();
  for (int i = 1; i < argc; ++i) {
    std::string argument = argv[i];
    if (argument == "--runs" && i + 1 < argc) {
      runs = std::max(1, std::atoi(argv[++i]));
    } else if (argument == "--dir" && i + 1 < argc) {
      dir = argv[++i];
    } else {
      std::fprintf(stderr, "usage: latency_benchmark [--runs N] [--dir DIRECTORY]\n");
      return 2;
    }
  }
  const fs::path root = dir / ("tarsier-latency-" + std::to_string(getpid()));
  fs::create_directories(root);
  const fs::path previous = fs::current_path();
  std::printf("latency_benchmark in %s (systemd's own start of the units is not measured)\n", root.c_str());
  bool ok = measureExport(root, 0, runs) && measureExport(root, 5000, runs) && measureToss(root, runs);
  fs::current_path(previous);
  std::error_code ignored;
  fs::remove_all(root, ignored);
  return ok ? 0 : 1;
}

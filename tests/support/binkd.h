// binkd, a real binkp mailer, as the tests run it: a system that listens on
// 127.0.0.1 for calls, or one that polls other systems there and sends what
// its outbound holds. Both take mail from systems without a password into
// their inbound.
#pragma once

#include <string>
#include <utility>
#include <vector>

struct BinkdSystem {
  std::string name;
  std::string sysop;
  std::string logFile;      // absolute
  std::string outbound;     // absolute: the outbound of the domain's main zone
  int mainZone = 1;
  std::vector<std::string> addresses;  // zone:net/node, the system's own
  std::string inbound;      // absolute
  int listenPort = 0;       // a port on 127.0.0.1 to answer calls at; 0 for none
  // Systems this one calls: their address and their port on 127.0.0.1
  // (0 for a system that only calls in). A system that calls others makes
  // one call at a time, so that no two sessions find each other's addresses
  // busy.
  std::vector<std::pair<std::string, int>> nodes;
};

// The binkp sessions of a system whose nodes have a session password: the
// password of every node line (empty for none), and where mail from
// sessions without it goes (empty: the inbound).
struct BinkdSessions {
  std::string password;
  std::string insecureInbound;
};

// The binkd configuration file's text for the system.
std::string binkdConfig(const BinkdSystem& system, const BinkdSessions& sessions = {});

// binkd's full path: on PATH, or where Debian puts it (/usr/sbin).
std::string binkdProgram();

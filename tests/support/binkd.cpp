/*
 * Turns a system's description into binkd configuration text in which every address carries
 * @fidonet, tying it to the single domain line and its outbound, and separately finds the program
 * to run; nothing here writes the file or starts binkd.
 */
#include "support/binkd.h"

#include "support/tools.h"

std::string binkdConfig(const BinkdSystem& system, const BinkdSessions& sessions) {
  std::string text = "sysname \"" + system.name + "\"\nsysop \"" + system.sysop + "\"\nlocation \"Scratch\"\n"
                     "nodeinfo 115200,TCP,BINKP\n"
                     "log " + system.logFile + "\nloglevel 4\n"
                     "domain fidonet " + system.outbound + " " + std::to_string(system.mainZone) + "\n"
                     "address";
  for (const std::string& address : system.addresses) text += " " + address + "@fidonet";
  text += "\n";
  if (system.listenPort > 0) text += "iport " + std::to_string(system.listenPort) + "\nlisten 127.0.0.1\n";
  text += "inbound " + system.inbound + "\ninbound-nonsecure " +
          (sessions.insecureInbound.empty() ? system.inbound : sessions.insecureInbound) + "\n";
  if (!system.nodes.empty()) text += "maxclients 1\ntimeout 20s\n";
  const std::string password = sessions.password.empty() ? "-" : sessions.password;
  for (const auto& [address, port] : system.nodes)
    text += "node " + address + "@fidonet " + (port > 0 ? "127.0.0.1:" + std::to_string(port) : "-") + " " +
            password + "\n";
  return text;
}

std::string binkdProgram() {
  const std::string onPath = findTool("binkd");
  return onPath.empty() ? "/usr/sbin/binkd" : onPath;
}

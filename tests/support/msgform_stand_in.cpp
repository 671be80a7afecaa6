// A stand-in for msgform in the tests of the return letter, installed as
// msgform on PATH. Each start records its arguments (one a line) in
// msgform-N.args and a copy of the letter file as it was while it ran in
// msgform-N.ltr, in the current directory; then it does what the variable
// TARSIER_STAND_IN says: "remove-letter" deletes TARSIER.LTR, "kill" ends
// the stand-in by SIGKILL (Linux only), "exit N" ends it with status N.
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

int main(int argc, char** argv) {
  int n = 0;
  while (fs::exists("msgform-" + std::to_string(n) + ".args")) ++n;
  std::string name = "msgform-" + std::to_string(n);
  {
    std::ofstream arguments(name + ".args", std::ios::binary);
    for (int i = 1; i < argc; ++i) arguments << argv[i] << '\n';
  }
  std::error_code ignored;
  fs::copy_file("TARSIER.LTR", name + ".ltr", ignored);

  const char* what = std::getenv("TARSIER_STAND_IN");
  std::string action = what ? what : "";
  if (action == "remove-letter") fs::remove("TARSIER.LTR", ignored);
#ifdef SIGKILL
  if (action == "kill") std::raise(SIGKILL);
#endif
  if (action.rfind("exit ", 0) == 0) return std::atoi(action.c_str() + 5);
  return 0;
}

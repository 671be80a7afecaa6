// msgform: posts a letter file as a message in an RBBS-PC message base.
// Everything it does is in letter_posting; main only hands over the
// command line and the exit status.
#include <iostream>
#include <string>
#include <vector>

#include "msgform/letter_posting.h"

int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv + 1, argv + argc);
  return runMsgform(arguments, std::cout, std::cerr);
}

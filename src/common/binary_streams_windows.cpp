// Standard input, output and error of each Windows program in binary mode,
// as on Linux: the console, the viewer's report and msgform's messages are
// the same bytes, with no CR put before each LF. Compiled into every program
// itself, since the linker leaves an unreferenced part of a library out.
#include <fcntl.h>
#include <io.h>

#include <initializer_list>

namespace {

struct BinaryStandardStreams {
  BinaryStandardStreams() {
    for (int fd : {0, 1, 2}) _setmode(fd, _O_BINARY);
  }
} binaryStandardStreams;

}  // namespace

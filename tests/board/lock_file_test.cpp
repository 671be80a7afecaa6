// The list of run files in TARSIER.LCK: one path a line, a line that a kill
// cut short and an empty line passed over.
#include "board/lock_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(RunFileList, PathsByLine) {
  struct Case {
    std::string list;
    std::vector<std::string> paths;
  };
  const Case cases[] = {
      {"", {}},
      {"OUT/00ea000a.bsy\n", {"OUT/00ea000a.bsy"}},
      {"OUT/00ea000a.bsy\nOUT.002/01180007.tmp\n", {"OUT/00ea000a.bsy", "OUT.002/01180007.tmp"}},
      {"OUT/00ea000a.bsy\nOUT/00ea00", {"OUT/00ea000a.bsy"}},  // cut by a kill: never made
      {"\nOUT/a.bsy\n\n", {"OUT/a.bsy"}},
      {"/var/spool/ftn/out/a b.bsy\r\n", {"/var/spool/ftn/out/a b.bsy\r"}},  // only LF ends a line
  };
  for (const Case& c : cases) EXPECT_EQ(runFilesOf(c.list), c.paths) << c.list;
}

TEST(RunFileList, LinesReadBack) {
  std::string list;
  for (const char* path : {"OUT/00ea000a.bsy", "OUT.02e/00010078.tmp"}) list += runFileLine(path);
  EXPECT_EQ(list, "OUT/00ea000a.bsy\nOUT.02e/00010078.tmp\n");
  EXPECT_EQ(runFilesOf(list), (std::vector<std::string>{"OUT/00ea000a.bsy", "OUT.02e/00010078.tmp"}));
}

}  // namespace

/*
 * Runs ApplyCommandLine over many argument lists and checks the mode it returns together with the
 * node number and drop path it leaves in Session. The arguments are handed over through
 * ProgramSetArgs, so they must be set before each call. Values planted in Session beforehand show
 * what a call replaces and what it leaves alone.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "doorkit/command_line.h"
#include "doorkit/session.h"
#include "tests/doorkit/drop_file_support.h"

namespace {

// The expected node is 1 where no /N is given, because the loop sets 1 before the call; the
// expected path is empty where no /P is given.
struct SwitchCase {
  std::vector<std::string> args;
  CommandLineMode mode;
  uint8_t node;
  std::string dropPath;
};

TEST(CommandLineSwitches, EachSwitchAndTheLastOneWins) {
  // Node numbers are cut to 8 bits: 300 becomes 300 - 256 = 44 and -1 becomes 255, while text that
  // is no number gives 0. Unknown arguments are skipped.
  const SwitchCase cases[] = {
      {{}, CommandLineMode::None, 1, ""},
      {{"/L"}, CommandLineMode::Local, 1, ""},
      {{"/l"}, CommandLineMode::Local, 1, ""},
      {{"/M"}, CommandLineMode::Maintenance, 1, ""},
      {{"/s"}, CommandLineMode::Standard, 1, ""},
      {{"/S", "/L"}, CommandLineMode::Local, 1, ""},
      {{"/L", "/S"}, CommandLineMode::Standard, 1, ""},
      {{"/L", "/M", "/S", "/M"}, CommandLineMode::Maintenance, 1, ""},
      {{"/N2"}, CommandLineMode::None, 2, ""},
      {{"/n12"}, CommandLineMode::None, 12, ""},
      {{"/N$10"}, CommandLineMode::None, 16, ""},
      {{"/N"}, CommandLineMode::None, 0, ""},
      {{"/NX"}, CommandLineMode::None, 0, ""},
      {{"/Nx2"}, CommandLineMode::None, 0, ""},
      {{"/N300"}, CommandLineMode::None, 44, ""},
      {{"/N-1"}, CommandLineMode::None, 255, ""},
      {{"/N2", "/N5"}, CommandLineMode::None, 5, ""},
      {{"/pc:\\bbs\\node3"}, CommandLineMode::None, 1, "C:\\BBS\\NODE3\\"},
      {{"/PC:\\BBS\\"}, CommandLineMode::None, 1, "C:\\BBS\\"},
      {{"/P"}, CommandLineMode::None, 1, "\\"},
      {{"/PA", "/PB\\"}, CommandLineMode::None, 1, "B\\"},
      {{"/p/srv/bbs/node1"}, CommandLineMode::None, 1, "/SRV/BBS/NODE1\\"},
      {{"/X", "L", "N5", "/", "-L", "?"}, CommandLineMode::None, 1, ""},
      {{"/Lx"}, CommandLineMode::Local, 1, ""},
      {{"3", "/S", "/N7", "/Pd:\\door"}, CommandLineMode::Standard, 7, "D:\\DOOR\\"},
  };
  for (const SwitchCase& c : cases) {
    std::string shown;
    for (const std::string& a : c.args) shown += a + " ";
    SCOPED_TRACE(shown);
    HingewayResetForTest();
    Session.NodeNumber = 1;
    // The planted path must be gone even when no /P is given, so a call clears it first.
    Session.DropPath = "left over\\";
    ProgramSetArgs(c.args);
    EXPECT_EQ(ApplyCommandLine(), c.mode);
    EXPECT_EQ(Session.NodeNumber, c.node);
    EXPECT_EQ(Session.DropPath, c.dropPath);
  }
}

// The path holds 255 characters at most, the last kept for the backslash. With 255 letters the
// final one gives way to it; with 254 it is simply added.
TEST(CommandLineSwitches, OverlongDropPathStillEndsInBackslash) {
  HingewayResetForTest();
  ProgramSetArgs({"/P" + std::string(300, 'a')});
  ApplyCommandLine();
  EXPECT_EQ(Session.DropPath, std::string(254, 'A') + "\\");
  ProgramSetArgs({"/P" + std::string(255, 'a')});
  ApplyCommandLine();
  EXPECT_EQ(Session.DropPath, std::string(254, 'A') + "\\");
  ProgramSetArgs({"/P" + std::string(254, 'a')});
  ApplyCommandLine();
  EXPECT_EQ(Session.DropPath, std::string(254, 'A') + "\\");
}

}  // namespace

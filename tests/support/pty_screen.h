// A program run on a pseudo-terminal and seen through a terminal emulator
// (libvterm), as the sysop sees it in a terminal window: start it with its
// arguments, environment and working directory, type keys at it, wait (with
// a bound) until some text shows, read the cells and their colours, and
// collect its exit status.
//
// Output is fed to the emulator in pieces that end before each escape
// sequence, and a wait stops at the first piece after which its text shows,
// so a screen that is drawn just before the program leaves the alternate
// screen can still be looked at; the rest is fed by the next call.
#pragma once
#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

struct VTerm;
struct VTermScreen;

struct PtyOptions {
  std::string program;
  std::vector<std::string> args;  // after the program name
  std::vector<std::string> env;   // "NAME=value": added to the test's environment, or replacing
  std::string workingDir;         // empty: the test's current directory
  int rows = 25;
  int columns = 80;
};

struct PtyCell {
  std::string text;   // UTF-8; " " for an empty cell
  char32_t ch = ' ';
  // PC colours 0-15 from the terminal's sixteen colours (bold counts as
  // bright, as on a PC); -1 for the terminal's default or a colour outside the sixteen.
  int foreground = -1;
  int background = -1;
  bool bold = false, blink = false, reverse = false;
};

struct PtyScreen {
  pid_t pid = -1;
  int master = -1;
  VTerm* vt = nullptr;
  VTermScreen* screen = nullptr;
  std::string output;     // every byte the program wrote
  std::string unfed;      // read but not yet given to the emulator
  bool altScreen = false;
  bool cursorVisible = true;
  bool exited = false;
  int exitCode = -1;      // the exit status, or 128 + the signal that ended it
  std::string error;      // why PtyStart failed
  PtyScreen() = default;
  PtyScreen(const PtyScreen&) = delete;
  PtyScreen& operator=(const PtyScreen&) = delete;
  ~PtyScreen();
};

bool PtyStart(PtyScreen& s, const PtyOptions& options);
// Types bytes at the program, as keys (UTF-8 for text, "\r" for Enter).
void PtySend(PtyScreen& s, std::string_view keys);
// Waits until text (UTF-8, within one row) shows on the screen; false after timeoutMs.
bool PtyWaitForText(PtyScreen& s, std::string_view text, int timeoutMs = 5000);
// Feeds what the program writes for about quietMs after it stops writing.
void PtySettle(PtyScreen& s, int quietMs = 100, int timeoutMs = 5000);
// Waits for the program to end, feeding all it wrote; false after timeoutMs.
bool PtyWaitForExit(PtyScreen& s, int timeoutMs = 5000);
// Ends the program if it still runs (hang-up, then SIGKILL), reaps it, frees the emulator.
void PtyStop(PtyScreen& s);

std::string PtyRow(const PtyScreen& s, int row);  // 1-based; UTF-8, trailing blanks cut
std::string PtyScreenText(const PtyScreen& s);    // all rows, each ended by '\n'
PtyCell PtyCellAt(const PtyScreen& s, int column, int row);  // 1-based
void PtyCursor(const PtyScreen& s, int& column, int& row);   // 1-based

// The directory of the build being tested: TUMBLEROCK_BUILD, else two levels
// above the running test program (build/tests/test_x).
std::string TestBuildDir();

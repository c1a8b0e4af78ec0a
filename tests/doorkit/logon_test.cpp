/*
 * Runs ReadDropFile for the session kinds Local, Sysop and Maint with no drop file written, and
 * checks the user it puts in the global Session. Local asks for a name at the keyboard, Sysop
 * takes the sysop's own name, and Maint fills in a fixed name and prints nothing. Each test resets
 * the kit and loads the control defaults first, then sets its own Session values, because the run
 * reads its settings from the same Session that receives the results.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "doorkit/drop_files.h"
#include "doorkit/session.h"
#include "tests/doorkit/drop_file_support.h"

namespace {

// The text row between the side borders is 31 characters wide. The sysop test swaps that row for
// another of the same width, so a change here must keep its search string in step.
const std::string LocalBox =
    "\r\n"
    "\xDA\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
    "\xC4\xC4\xC4\xC4\xC4\xBF\r\n"
    "\xB3          Local Logon          \xB3\r\n"
    "\xC0\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
    "\xC4\xC4\xC4\xC4\xC4\xD9\r\n"
    "\r\n";
// Alder Finch is the sysop name in force after SetControlDefaultsForTest; a test that sets another
// sysop name cannot compare with this text.
const std::string NamePrompt = "Please enter your name below (or leave blank for Alder Finch):\r\n>";
const std::string LastNamePrompt = "Please enter your last name:\r\n>";

struct LocalCase {
  const char* name;
  std::vector<std::string> args;
  // Queued before the run starts, with each answer ended by \r; a case that expects the second
  // prompt needs a second answer here.
  std::string keys;
  std::string first, last;
  uint8_t node;
  std::string output;  // after the box
};

// The first word becomes the first name and the remaining words are joined without spaces, so
// "jane q public" gives JANE and QPUBLIC. A last name typed at its own prompt keeps its inner
// spaces, as in "DOE  SMITH". Only a truly empty answer selects the sysop: three spaces give an
// empty first name and still lead to the second prompt.
TEST(LogonLocal, PromptsAndAnswers) {
  const LocalCase cases[] = {
      {"empty answer", {}, "\r", "ALDER", "FINCH", 1, NamePrompt + "\r\n"},
      {"three words", {}, "jane q public\r", "JANE", "QPUBLIC", 1, NamePrompt + "jane q public\r\n"},
      {"one word asks for the last name", {}, "jane\rdoe  smith\r", "JANE", "DOE  SMITH", 1,
       NamePrompt + "jane\r\n" + LastNamePrompt + "doe  smith\r\n"},
      {"spaces only", {}, "   \rx\r", "", "X", 1, NamePrompt + "   \r\n" + LastNamePrompt + "x\r\n"},
      {"backspace edits", {}, "jo\bane doe\r", "JANE", "DOE", 1, NamePrompt + "jo\b \bane doe\r\n"},
      {"node from the first parameter", {"3", "/L"}, "\r", "ALDER", "FINCH", 3, NamePrompt + "\r\n"},
      {"first parameter a switch", {"/L", "3"}, "\r", "ALDER", "FINCH", 1, NamePrompt + "\r\n"},
      {"first parameter 0", {"0"}, "\r", "ALDER", "FINCH", 1, NamePrompt + "\r\n"},
      // Ctrl-C is no text and no way out: the logon cannot fail.
      {"Ctrl-C in the name is ignored", {}, "ja\x03ne doe\r", "JANE", "DOE", 1, NamePrompt + "jane doe\r\n"},
      {"Ctrl-C alone is no answer", {}, "\x03\r", "ALDER", "FINCH", 1, NamePrompt + "\r\n"},
      {"Ctrl-C at the last name", {}, "jane\r\x03\x03" "doe\r", "JANE", "DOE", 1,
       NamePrompt + "jane\r\n" + LastNamePrompt + "doe\r\n"},
  };
  for (const LocalCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one Session and one set of fakes, so without this a node number or leftover
    // key would carry over into the next case.
    HingewayResetForTest();
    SetControlDefaultsForTest();
    ProgramSetArgs(c.args);
    Session.BbsKind = BbsType::Local;
    CaptureLocalOutput();
    FakeLocalKeys(c.keys);
    EXPECT_EQ(RunProgram(ReadDropFile), 0);
    EXPECT_EQ(Session.UserFirstName, c.first);
    EXPECT_EQ(Session.UserLastName, c.last);
    EXPECT_EQ(Session.NodeNumber, c.node);
    EXPECT_TRUE(Session.LocalMode);
    EXPECT_EQ(Session.GraphicsLevel, 3);
    EXPECT_TRUE(Session.AnsiEnabled);
    EXPECT_EQ(Session.TimeLeft, 120);
    EXPECT_EQ(Session.AccessLevel, 255);
    EXPECT_EQ(Session.PortNumber, 0);
    EXPECT_EQ(Session.BaudRate, 0);
    // The whole text is compared, including the echo: a backspace appears as "\b \b", and an
    // ignored Ctrl-C leaves no trace.
    EXPECT_EQ(LocalOutput, LocalBox + c.output);
    EXPECT_EQ(Fake.sentToCaller, "");
  }
}

TEST(LogonLocal, SysopNamesShownAsWrittenAndTimeCapped) {
  HingewayResetForTest();
  SetControlDefaultsForTest();
  Session.SysopFirstName = "mary Ann";
  Session.SysopLastName = "o'Hara";
  // Below the 120 that the other tests see in TimeLeft, so the limit is what decides the result.
  Session.MaxTime = 60;
  Session.BbsKind = BbsType::Local;
  CaptureLocalOutput();
  FakeLocalKeys("\r");
  EXPECT_EQ(RunProgram(ReadDropFile), 0);
  EXPECT_NE(LocalOutput.find("(or leave blank for mary Ann o'Hara):"), std::string::npos);
  EXPECT_EQ(Session.UserFirstName, "MARY ANN");
  EXPECT_EQ(Session.UserLastName, "O'HARA");
  EXPECT_EQ(Session.TimeLeft, 60);
}

TEST(LogonSysop, AssumesTheSysopsName) {
  HingewayResetForTest();
  SetControlDefaultsForTest();
  ProgramSetArgs({"3"});
  Session.BbsKind = BbsType::Sysop;
  CaptureLocalOutput();
  // No keys are queued, since this logon has no question to ask.
  EXPECT_EQ(RunProgram(ReadDropFile), 0);
  std::string box = LocalBox;
  // Both strings are 31 characters, so the right border stays in its column.
  box.replace(box.find("          Local Logon          "), 31, "        Sysop Fast Logon       ");
  EXPECT_EQ(LocalOutput, box + "Assuming user name of : ALDER FINCH\r\n");
  EXPECT_EQ(Session.UserFirstName, "ALDER");
  EXPECT_EQ(Session.UserLastName, "FINCH");
  EXPECT_EQ(Session.NodeNumber, 1);  // the sysop logon reads no parameter
  EXPECT_TRUE(Session.LocalMode);
  EXPECT_EQ(Session.GraphicsLevel, 3);
  EXPECT_EQ(Session.TimeLeft, 120);
  EXPECT_EQ(Session.AccessLevel, 255);
}

TEST(LogonMaintenance, SystemMaintWithoutAWord) {
  HingewayResetForTest();
  SetControlDefaultsForTest();
  Session.BbsKind = BbsType::Maint;
  // Set to 0 so the check at the end can tell that this logon leaves the level alone, where the
  // local and sysop logons raise it to 255.
  Session.AccessLevel = 0;
  CaptureLocalOutput();
  EXPECT_EQ(RunProgram(ReadDropFile), 0);
  EXPECT_EQ(LocalOutput, "");
  EXPECT_EQ(Session.UserFirstName, "SYSTEM");
  EXPECT_EQ(Session.UserLastName, "MAINT");
  EXPECT_TRUE(Session.LocalMode);
  EXPECT_EQ(Session.TimeLeft, 120);
  EXPECT_EQ(Session.GraphicsLevel, 3);
  EXPECT_EQ(Session.AccessLevel, 0);
  EXPECT_EQ(Session.NodeNumber, 1);
}

}  // namespace

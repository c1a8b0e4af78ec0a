/*
 * Starts the door with different control files, switches and drop files and compares the system
 * information screen as one whole text. StartAndShow carries each case through: it resets the
 * door, loads the control file, reads the drop file and only then captures what
 * ShowSystemInformation prints. InfoScreen builds the text expected from it. A test's drop file
 * has to be on disk before StartAndShow is called, because the start reads it.
 */
#include <gtest/gtest.h>

#include <string>

#include "doorkit/control_file.h"
#include "doorkit/drop_files.h"
#include "doorkit/session.h"
#include "tests/doorkit/drop_file_support.h"

namespace {

// 28 is the length of " Current System Information " with its two outer blanks, so the corners
// line up with the sides. \xC4 is the horizontal line of code page 437.
const std::string Rule28 = std::string(28, '\xC4');
const std::string InfoBox = "\r\n\xDA" + Rule28 + "\xBF\r\n\xB3 Current System Information \xB3\r\n\xC0" + Rule28 +
                            "\xD9\r\n\r\n";

std::string InfoScreen(const std::string& baud, const std::string& local, const std::string& graphics,
                       const std::string& time, const std::string& port, const std::string& user,
                       const std::string& access, const std::string& node, const std::string& software,
                       const std::string& dropFile, const std::string& dropPath) {
  return InfoBox +
         "   Baud rate: " + baud + "\r\n"
         "       Local: " + local + "\r\n"
         "    Graphics: " + graphics + "\r\n"
         "   Time left: " + time + "\r\n"
         "    Com Port: " + port + "\r\n"
         "        User: " + user + "\r\n"
         "Access level: " + access + "\r\n"
         " Node number: " + node + "\r\n"
         "\r\n"
         "Software....: " + software + "\r\n"
         "Drop file...: " + dropFile + "\r\n"
         "Drop Path...: " + dropPath + "\r\n"
         "\r\n";
}

// A start up to the information screen: control file, switches, drop file or logon.
std::string StartAndShow(const TempDir& dir, const std::string& control, std::vector<std::string> args) {
  HingewayResetForTest();
  Session.NodeNumber = 1;
  dir.write("TMBLR.CTL", control);
  ProgramSetArgs(std::move(args));
  FakeLocalKeys("\r");
  EXPECT_EQ(RunProgram([] {
              LoadControlFile("TMBLR.CTL");
              ReadDropFile();
            }),
            0);
  // Capturing begins after the start, so whatever the start printed is not part of the returned
  // text.
  CaptureLocalOutput();
  const uint64_t before = Fake.nowMs;
  ShowSystemInformation();
  EXPECT_EQ(Fake.nowMs - before, 250u);
  return LocalOutput;
}

TEST(SystemInfoScreen, LocalStart) {
  TempDir dir;
  EXPECT_EQ(StartAndShow(dir, "MAXTIME 60\r\n", {"/L"}),
            InfoScreen("0", "TRUE", "3", "60", "0", "ALDER FINCH", "255", "1", "Local", "n/a", ""));
}

// The /S switch wins over BBSTYPE WILDCAT, so the software is QBBS. /N2 selects DORINFO2.DEF, and
// NODE2 finds the directory node2.
TEST(SystemInfoScreen, QbbsNode2) {
  TempDir dir;
  dir.write("node2/DORINFO2.DEF", DosLines(DorinfoFixture));
  EXPECT_EQ(StartAndShow(dir, "BBSTYPE WILDCAT\r\n", {"/S", "/N2", "/PNODE2"}),
            InfoScreen("2400", "FALSE", "3", "45", "2", "JOHN VAN DYKE", "100", "2", "QBBS", "DORINFO2.DEF",
                       dir.path + "/node2/"));
}

// The drop path as it is on this machine, not as the DOS switch spells it
// (/P upper-cases what follows it): the letters found on disk, a "/" at the end.
TEST(SystemInfoScreen, TheDropPathAsFound) {
  TempDir dir;
  dir.write("bbs/Node2/DORINFO2.DEF", DosLines(DorinfoFixture));
  EXPECT_EQ(StartAndShow(dir, "BBSTYPE QUICK\r\n", {"/N2", "/P" + dir.path + "/BBS/node2"}),
            InfoScreen("2400", "FALSE", "3", "45", "2", "JOHN VAN DYKE", "100", "2", "RBBS 16+", "DORINFO2.DEF",
                       dir.path + "/bbs/Node2/"));
}

TEST(SystemInfoScreen, QbbsNode12) {
  TempDir dir;
  dir.write("DORINFO12.DEF", UnixLines(WithLine(DorinfoFixture, 5, "0 BAUD")));
  EXPECT_EQ(StartAndShow(dir, "", {"/N12", "/s"}),
            InfoScreen("0", "TRUE", "3", "45", "2", "JOHN VAN DYKE", "100", "12", "QBBS", "DORINFO12.DEF",
                       dir.path + "/"));
}

TEST(SystemInfoScreen, RbbsThroughQuickAndNegativeTime) {
  TempDir dir;
  dir.write("DORINFO1.DEF", DosLines(WithLine(DorinfoFixture, 12, "-5")));
  EXPECT_EQ(StartAndShow(dir, "BBSTYPE QUICK\n", {}),
            InfoScreen("2400", "FALSE", "3", "-5", "2", "JOHN VAN DYKE", "100", "1", "RBBS 16+", "DORINFO1.DEF",
                       dir.path + "/"));
}

TEST(SystemInfoScreen, ShownOnTheLocalScreenOnly) {
  TempDir dir;
  // The returned text is ignored here: the test looks at the bytes sent to the caller and at the
  // screen itself.
  StartAndShow(dir, "BBSTYPE SYSOP\r\n", {});
  EXPECT_EQ(Fake.sentToCaller, "");
  EXPECT_NE(ScreenText().find("Software....: Sysop"), std::string::npos);
}

}  // namespace

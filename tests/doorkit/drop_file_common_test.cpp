/*
 * Tests what the drop-file readers have in common: the name and file given for kinds of BBS, the
 * splitting of a caller's name, and rules such as the time cap and the search for the file. The
 * first two call plain functions. The rest choose the kind in Session, mostly write a fixture file
 * into a temporary directory, run ReadDropFile and check what it left behind. Session is global,
 * so the kind, node and limits have to be set after the reset and before the read.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>

#include "doorkit/drop_files.h"
#include "doorkit/session.h"
#include "tests/doorkit/drop_file_support.h"

namespace {

TEST(DropFileCommon, KindNamesAndDropFileNames) {
  const struct {
    BbsType kind;
    const char* name;
    const char* file;
  } cases[] = {
      {BbsType::Maint, "Maint", "n/a"},
      {BbsType::Local, "Local", "n/a"},
      {BbsType::Sysop, "Sysop", "n/a"},
      {BbsType::Qbbs, "QBBS", "DORINFOx.DEF"},
      {BbsType::PcBoard12, "PCBoard 12", "PCBOARD.SYS"},
      {BbsType::Wwiv, "WWIV", "CHAIN.TXT"},
      {BbsType::NotAvailable, "n/a", ""},
      {BbsType::Rbbs16, "RBBS 16+", "DORINFOx.DEF"},
      {BbsType::Phoenix, "Phoenix", "INFO.BBS"},
      {BbsType::Wildcat, "Wildcat", "CALLINFO.BBS"},
      {BbsType::PcBoard14, "PCBoard 14", "PCBOARD.SYS"},
      {BbsType::DoorSys, "DOORSYS", "DOOR.SYS"},
      {BbsType::Spitfire, "Spitfire", "SFDOORS.DAT"},
      {BbsType::TwoAm, "2am-bbs", "JUMPER.DAT"},
      {BbsType::Door32, "DOOR32", "DOOR32.SYS"},
      {BbsType(99), "n/a", ""},
  };
  // Maint, Local and Sysop have no file and say n/a, while NotAvailable gives an empty file name;
  // a number outside the table's named kinds, 99, is answered like NotAvailable.
  for (const auto& c : cases) {
    EXPECT_EQ(BbsTypeName(c.kind), c.name) << int(c.kind);
    EXPECT_EQ(DropFileName(c.kind), c.file) << int(c.kind);
  }
}

// SplitUserName drops the blanks after the first name, so van Dyke becomes vanDyke, and
// upper-cases on request. SplitAtFirstSpace removes only the one space it cuts at: with two spaces
// between John and Dyke, the last name keeps a blank in front.
TEST(DropFileCommon, NameSplits) {
  std::string first, last;
  SplitUserName("John van Dyke", false, first, last);
  EXPECT_EQ(first, "John");
  EXPECT_EQ(last, "vanDyke");
  SplitUserName("John van  Dyke ", true, first, last);
  EXPECT_EQ(first, "JOHN");
  EXPECT_EQ(last, "VANDYKE");
  SplitUserName("Cher", true, first, last);
  EXPECT_EQ(first, "CHER");
  EXPECT_EQ(last, "");
  SplitUserName("   ", true, first, last);
  EXPECT_EQ(first, "");
  EXPECT_EQ(last, "");
  SplitAtFirstSpace("John van Dyke", first, last);
  EXPECT_EQ(first, "John");
  EXPECT_EQ(last, "van Dyke");
  SplitAtFirstSpace("John  Dyke ", first, last);
  EXPECT_EQ(first, "John");
  EXPECT_EQ(last, " Dyke ");
  SplitAtFirstSpace("Cher", first, last);
  EXPECT_EQ(first, "Cher");
  EXPECT_EQ(last, "");
}

class DropFileCommonRead : public ::testing::Test {
 protected:
  void SetUp() override {
    HingewayResetForTest();
    SetControlDefaultsForTest();
    CaptureLocalOutput();
  }
  TempDir dir;
};

// The file is chosen by the node as it stands, 0, and only then is the node raised to 1; the other
// order would look for DORINFO1.DEF.
TEST_F(DropFileCommonRead, NodeZeroReadsDorinfo0ThenBecomesOne) {
  Session.BbsKind = BbsType::Qbbs;
  Session.NodeNumber = 0;
  dir.write("DORINFO0.DEF", DosLines(DorinfoFixture));
  EXPECT_EQ(RunProgram(ReadDropFile), 0);
  EXPECT_EQ(Fake.bells, 0);
  EXPECT_EQ(Session.UserFirstName, "JOHN");
  EXPECT_EQ(Session.NodeNumber, 1);
}

TEST_F(DropFileCommonRead, DorinfoOfTheNode) {
  Session.BbsKind = BbsType::Qbbs;
  Session.NodeNumber = 12;
  // A decoy for node 1: were only the first digit of 12 used, the first name would not be JOHN.
  dir.write("DORINFO1.DEF", DosLines(WithLine(DorinfoFixture, 7, "Wrong")));
  dir.write("dorinfo12.def", DosLines(DorinfoFixture));
  EXPECT_EQ(RunProgram(ReadDropFile), 0);
  EXPECT_EQ(Session.UserFirstName, "JOHN");
  EXPECT_EQ(Session.NodeNumber, 12);
}

// The smaller of the limit and the file's minutes counts: 30 against 45 gives 30, and 30 against
// -5 stays -5, so a negative time is not raised to 0.
TEST_F(DropFileCommonRead, MaxTimeCapsButNeverRaises) {
  const struct {
    uint16_t maxTime;
    const char* minutes;
    int16_t expected;
  } cases[] = {{30, "45", 30}, {999, "45", 45}, {30, "-5", -5}, {0, "45", 0}, {45, "45", 45}};
  for (const auto& c : cases) {
    HingewayResetForTest();
    SetControlDefaultsForTest();
    Session.MaxTime = c.maxTime;
    Session.BbsKind = BbsType::DoorSys;
    dir.write("DOOR.SYS", DosLines(WithLine(DoorSysFixture, 19, c.minutes)));
    EXPECT_EQ(RunProgram(ReadDropFile), 0);
    EXPECT_EQ(Session.TimeLeft, c.expected) << c.maxTime << " " << c.minutes;
  }
}

TEST_F(DropFileCommonRead, NamesFoldedAndCutTo30) {
  Session.BbsKind = BbsType::Qbbs;
  dir.write("DORINFO1.DEF", DosLines(WithLine(WithLine(DorinfoFixture, 7, "j\x82r\x93me-1"), 8,
                                              std::string(40, 'q'))));
  EXPECT_EQ(RunProgram(ReadDropFile), 0);
  EXPECT_EQ(Session.UserFirstName, "J\x82R\x93ME-1");  // only a to z are folded
  EXPECT_EQ(Session.UserLastName, std::string(30, 'Q'));
}

TEST_F(DropFileCommonRead, NotAvailableReadsNothingAndClearsThePort) {
  Session.BbsKind = BbsType::NotAvailable;
  // Set to 2400 beforehand so that the 0 afterwards is seen to come from the read.
  Session.BaudRate = 2400;
  Session.GraphicsLevel = 3;
  EXPECT_EQ(RunProgram(ReadDropFile), 0);
  EXPECT_EQ(Session.PortNumber, 0);
  EXPECT_EQ(Session.BaudRate, 0);
  EXPECT_TRUE(Session.AnsiEnabled);
  EXPECT_EQ(LocalOutput, "");
}

TEST_F(DropFileCommonRead, ControlFilePortDiscardedByEveryReaderButPcBoard12) {
  // The COM0: in the file must win over this 4.
  Session.PortNumber = 4;
  Session.BbsKind = BbsType::DoorSys;
  dir.write("DOOR.SYS", DosLines(WithLine(DoorSysFixture, 1, "COM0:")));
  EXPECT_EQ(RunProgram(ReadDropFile), 0);
  EXPECT_EQ(Session.PortNumber, 0);
}

// The drop path as a host passes it on Linux: /P upper-cases it, and the
// directory and file are still found in their own letter case.
TEST_F(DropFileCommonRead, DropPathAndFileFoundInAnyLetterCase) {
  dir.write("node2/door.sys", UnixLines(DoorSysFixture));
  std::string upper = dir.path + "/NODE2\\";
  // The whole path is upper-cased, the temporary directory's own part included. Taking the
  // character as unsigned keeps a negative value from toupper, where it would be undefined.
  std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return char(std::toupper(c)); });
  const std::string relative[] = {"NODE2\\", "Node2\\", upper};
  for (const std::string& path : relative) {
    HingewayResetForTest();
    SetControlDefaultsForTest();
    CaptureLocalOutput();
    Session.BbsKind = BbsType::DoorSys;
    Session.DropPath = path;
    EXPECT_EQ(RunProgram(ReadDropFile), 0);
    EXPECT_EQ(Fake.bells, 0) << path;
    EXPECT_EQ(Session.UserLastName, "VANDYKE") << path;
  }
}

}  // namespace

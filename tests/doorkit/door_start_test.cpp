#include <gtest/gtest.h>

#include <cstdlib>

#include "doorkit/door_input.h"
#include "doorkit/door_io.h"
#include "doorkit/door_start.h"
#include "doorkit/session.h"
#include "platform/process/process.h"
#include "platform/terminal/console.h"
#include "tests/support/fake_platform.h"

class DoorStartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    HingewayResetForTest();
    Fake.recordFossilCalls = true;
  }
  TempDir dir;
};

// The process-wide record as the program starts, before any reset: built
// from the same field defaults a DoorSession{} is.
TEST(DoorSessionTest, AtProgramStartProgramNameIsTheKitsDefaultAndAllElseEmpty) {
  const DoorSession atStart{};
  EXPECT_EQ(atStart.ProgramName, "Your Door Name");
  EXPECT_TRUE(atStart.UserFirstName.empty());
  EXPECT_TRUE(atStart.SysopFirstName.empty());
  EXPECT_EQ(atStart.TimeLeft, 0);
  EXPECT_EQ(atStart.NodeNumber, 0);
  EXPECT_FALSE(atStart.StatusLineOn);
  Session.ProgramName = "Tumblerock v1.3";
  DoorSessionReset();
  EXPECT_EQ(Session.ProgramName, "Your Door Name");
}

TEST_F(DoorStartTest, ALocalDoorOpensNoPortAndEndsWithExitCodeZero) {
  dir.write("TMBLR.CTL", "BBSTYPE SYSOP\r\n");
  const int code = ProgramRun([] {
    DoorStart("TMBLR.CTL");
    EXPECT_TRUE(Session.LocalMode);
    EXPECT_FALSE(Session.PortOpen);
    EXPECT_EQ(Session.NodeNumber, 1);
    EXPECT_EQ(Session.LineCount, 5);  // the banner's four lines were counted
    EXPECT_TRUE(Session.MorePrompt);
    EXPECT_EQ(Console.windowBottom, 24);
    DoorWriteLn("hello");
  });
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(Fake.fossilCalls.empty());
  EXPECT_EQ(Fake.sentToCaller, "");
  // DoorExit put the console back in the mode found at start: clear, full window.
  EXPECT_EQ(Console.windowBottom, 25);
  EXPECT_EQ(ScreenText().find("De-initializing"), std::string::npos);
  EXPECT_EQ(Console.cursorStart, 14);  // a visible underline cursor
}

TEST_F(DoorStartTest, ARemoteDoorOpensTheFossilPortAndClosesItAtExit) {
  dir.write("TMBLR.CTL", "BBSTYPE DOORSYS\r\n");
  dir.write("DOOR.SYS",
            "COM2:\r\n2400\r\n8\r\n1\r\nN\r\nY\r\nY\r\nY\r\nLAKESIDE\r\njohn smith\r\n"
            "555\r\n555\r\npw\r\n50\r\n10\r\n01/01/99\r\n3600\r\n60\r\n45\r\nGR\r\n");
  std::string seenOnScreen;
  const int code = ProgramRun([&] {
    DoorStart("TMBLR.CTL");
    EXPECT_FALSE(Session.LocalMode);
    EXPECT_TRUE(Session.PortOpen);
    EXPECT_EQ(Session.UserFirstName, "JOHN");
    DoorWrite("x");
  });
  EXPECT_EQ(code, 0);
  ASSERT_FALSE(Fake.fossilCalls.empty());
  EXPECT_EQ(Fake.fossilCalls.front().function, 0x04);
  EXPECT_EQ(Fake.fossilCalls.front().dx, 1);  // COM2
  EXPECT_EQ(Fake.fossilCalls.back().function, 0x05);
  // Light grey on black, then the banner, reached the caller.
  EXPECT_EQ(Fake.sentToCaller.rfind("\x1b[0;37m\x1b[40m\r\n", 0), 0u);
  EXPECT_NE(Fake.sentToCaller.find("Hingeway"), std::string::npos);
}

TEST_F(DoorStartTest, AFossilThatDoesNotAnswerIsReportedLocallyAndTheDoorGoesOn) {
  Fake.fossilLoaded = false;
  dir.write("TMBLR.CTL", "BBSTYPE DOORSYS\r\n");
  dir.write("DOOR.SYS", "COM1:\r\n2400\r\n");
  const int code = ProgramRun([] {
    DoorStart("TMBLR.CTL");
    EXPECT_FALSE(Session.PortOpen);
    EXPECT_NE(ScreenText().find("Fossil was not initialized properly! You should change to INTERNAL"),
              std::string::npos);
    EXPECT_NE(ScreenText().find("communications routines."), std::string::npos);
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(Fake.sentToCaller.find("Fossil"), std::string::npos);
}

// The FOSSIL advice only where a FOSSIL could drive the line: a serial
// device (or a port nobody named); for a connection the reason alone.
TEST_F(DoorStartTest, TheFossilAdviceOnlyForASerialLine) {
  struct Case {
    const char* setting;  // HINGEWAY_COM1; nullptr: unset
    bool advised;
  } cases[] = {
      {nullptr, true},
      {"/dev/ttyS9", true},
      {"/dev/ttyS9,setspeed", true},
      {"tcp:127.0.0.1:1", false},
      {"listen:2323", false},
      {"stdio", false},
      {"fd:5", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting ? c.setting : "unset");
    HingewayResetForTest();
    Fake.fossilLoaded = false;
    if (c.setting)
      setenv("HINGEWAY_COM1", c.setting, 1);
    else
      unsetenv("HINGEWAY_COM1");
    dir.write("TMBLR.CTL", "BBSTYPE DOORSYS\r\n");
    dir.write("DOOR.SYS", "COM1:\r\n2400\r\n");
    EXPECT_EQ(ProgramRun([] { DoorStart("TMBLR.CTL"); }), 0);
    EXPECT_FALSE(Session.PortOpen);
    EXPECT_EQ(Fake.localOutput.find("Fossil was not initialized properly!") != std::string::npos, c.advised);
    EXPECT_EQ(Fake.localOutput.find("INTERNAL") != std::string::npos, c.advised);
  }
  unsetenv("HINGEWAY_COM1");
}

// A line setting the door cannot take as written stops it at start, naming
// the word, before the caller is sent anything.
TEST_F(DoorStartTest, ALineSettingWithAMistakeIsAStartUpError) {
  struct Case {
    const char* setting;
    const char* said;
  } cases[] = {
      {"stdio,utf-8", "ERROR: HINGEWAY_COM1: unknown option \"utf-8\""},
      {"stdio,UTF8", "ERROR: HINGEWAY_COM1: unknown option \"UTF8\""},
      {"tcp:nohost", "ERROR: HINGEWAY_COM1: \"tcp:nohost\" has no port"},
      {"tcp:127.0.0.1:,raw", "ERROR: HINGEWAY_COM1: \"tcp:127.0.0.1:\" has no port"},
      {"listen:70000", "ERROR: HINGEWAY_COM1: \"listen:70000\": port \"70000\" is not a number from 1 to 65535"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting);
    HingewayResetForTest();
    setenv("HINGEWAY_COM1", c.setting, 1);
    dir.write("TMBLR.CTL", "BBSTYPE DOORSYS\r\n");
    dir.write("DOOR.SYS", "COM1:\r\n2400\r\n");
    EXPECT_EQ(ProgramRun([] {
                DoorStart("TMBLR.CTL");
                ADD_FAILURE() << "the door went on";
              }),
              0);
    EXPECT_NE(Fake.localOutput.find(c.said), std::string::npos) << Fake.localOutput;
    EXPECT_EQ(Session.EndReason, DoorEndReason::StartupError);
    EXPECT_TRUE(Fake.fossilCalls.empty());
    EXPECT_EQ(Fake.sentToCaller, "");
  }
  // Not the caller's line (a drop file that says local): not looked at.
  HingewayResetForTest();
  setenv("HINGEWAY_COM1", "tcp:nohost", 1);
  dir.write("DOOR.SYS", "COM0:\r\n0\r\n");
  EXPECT_EQ(ProgramRun([] {
              DoorStart("TMBLR.CTL");
              EXPECT_TRUE(Session.LocalMode);
            }),
            0);
  EXPECT_EQ(Fake.localOutput.find("ERROR"), std::string::npos);
  unsetenv("HINGEWAY_COM1");
}

TEST_F(DoorStartTest, QuestionMarkShowsTheHelpAndEndsWithoutOpeningAPort) {
  dir.write("TMBLR.CTL", "BBSTYPE DOORSYS\r\n");
  ProgramSetArgs({"?"});
  FakeLocalKeys("x");
  const int code = ProgramRun([] {
    DoorStart("TMBLR.CTL");
    ADD_FAILURE() << "the help ends the program";
  });
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(Fake.fossilCalls.empty());
}

TEST_F(DoorStartTest, CarrierLostWhileSendingEndsTheDoorAtTheNextKeyWait) {
  dir.write("TMBLR.CTL", "BBSTYPE DOORSYS\r\n");
  dir.write("DOOR.SYS", "COM1:\r\n2400\r\n");
  bool wroteOn = false;
  const int code = ProgramRun([&] {
    DoorStart("TMBLR.CTL");
    Fake.carrier = false;
    DoorWrite("lost");
    DoorWriteLn("still lost");
    DoorTextColor(14);
    wroteOn = true;  // what comes before the next key wait is done
    DoorReadKey();
    ADD_FAILURE() << "the key wait ends the door of a hung-up caller";
  });
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(wroteOn);
  // The message was written before the exit step cleared the screen.
  EXPECT_NE(Fake.localOutput.find("still lost\r\n\r\nCarrier Dropped, returning to BBS.\r\n"), std::string::npos);
}

namespace {
CallerRequest seenRequest;
std::string placementNote;
CallerPlacement RecordRequest(const CallerRequest& request) {
  seenRequest = request;
  CallerPlacement p;
  p.callerOnLine = true;
  p.port = 1;
  p.note = placementNote;
  return p;
}
}  // namespace

// What each drop file says of the caller's line reaches the one decision of
// where he is: a local marker as such, never as the sysop at his keyboard.
TEST_F(DoorStartTest, TheDropFilesWordOnTheLineReachesThePlacement) {
  const struct {
    const char* ctl;
    const char* file;
    const char* text;
    DropLine line;
    long handle;
  } rows[] = {
      {"DOOR32", "DOOR32.SYS", "0\r\n0\r\n115200\r\nENiGMA\r\n1\r\nJane Public\r\nJane\r\n20\r\n546\r\n1\r\n1\r\n",
       DropLine::LocalMarker, -1},
      {"DOOR32", "DOOR32.SYS", "2\r\n5\r\n38400\r\nHost\r\n1\r\nJane Public\r\n\r\n20\r\n60\r\n1\r\n1\r\n",
       DropLine::Remote, 5},
      {"DOORSYS", "DOOR.SYS", "COM0:\r\n2400\r\n8\r\n1\r\nN\r\nY\r\nY\r\nY\r\nX\r\nJane Public\r\n", DropLine::LocalMarker,
       -1},
      {"DOORSYS", "DOOR.SYS", "COM1:\r\n2400\r\n8\r\n1\r\nN\r\nY\r\nY\r\nY\r\nX\r\nJane Public\r\n", DropLine::Remote, -1},
      {"QUICK", "DORINFO1.DEF", "BBS\r\nA\r\nF\r\n0\r\n57600\r\n0\r\nJANE\r\nPUBLIC\r\nX\r\n2\r\n20\r\n546\r\n",
       DropLine::LocalMarker, -1},
  };
  const auto asBefore = Platform.placeCaller;
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.file) + ": " + row.text);
    HingewayResetForTest();
    Platform.placeCaller = RecordRequest;
    dir.write("TMBLR.CTL", std::string("BBSTYPE ") + row.ctl + "\r\n");
    dir.write(row.file, row.text);
    seenRequest = {};
    ProgramRun([] { DoorStart("TMBLR.CTL"); });
    EXPECT_EQ(seenRequest.line, row.line);
    EXPECT_EQ(seenRequest.handle, row.handle);
    EXPECT_EQ(seenRequest.dropFile, row.file);
    EXPECT_FALSE(seenRequest.sysopAtKeyboard);
  }
  Platform.placeCaller = asBefore;
}

// A note of the decision (what the sysop may need to set) goes to the door log.
TEST_F(DoorStartTest, ThePlacementsNoteIsLogged) {
  dir.write("TMBLR.CTL", "BBSTYPE DOOR32\r\nLOGFILE door.log\r\n");
  dir.write("DOOR32.SYS", "2\r\n5\r\n38400\r\nHost\r\n1\r\nJane Public\r\n\r\n20\r\n60\r\n1\r\n1\r\n");
  placementNote = "a host that relays it to the caller needs HINGEWAY_COM1=stdio";
  const auto asBefore = Platform.placeCaller;
  Platform.placeCaller = RecordRequest;
  ProgramRun([] { DoorStart("TMBLR.CTL"); });
  Platform.placeCaller = asBefore;
  placementNote.clear();
  EXPECT_NE(dir.read("door.log").find(" note: a host that relays it to the caller needs HINGEWAY_COM1=stdio\n"),
            std::string::npos)
      << dir.read("door.log");
}

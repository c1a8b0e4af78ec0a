/*
 * Runs ReadDropFile over line-based drop files and checks Session, the text on the local screen
 * and the bell count. Tables name a BBS kind, a file and its lines; ReadAs resets the shared
 * state, writes the file and runs the reader, and then ExpectCaller or the row's own check looks
 * at the globals. Those checks must come before the next ReadAs, which wipes the result. The later
 * tests turn to files that are empty, cut short, overlong, missing or not regular files, where the
 * reader either falls back to defaults or stops with a message.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "doorkit/drop_files.h"
#include "doorkit/session.h"
#include "tests/doorkit/drop_file_support.h"

namespace {

// What a reader should leave in Session. There is no ANSI field because ExpectCaller derives it
// from graphics.
struct Caller {
  std::string first, last;
  uint8_t port;
  uint16_t baud;
  int16_t timeLeft;
  uint16_t access;
  uint8_t graphics;
  // Set for a caller at the machine itself; the layouts differ in which line decides it.
  bool local;
};

struct ReaderCase {
  const char* name;
  BbsType kind;
  const char* file;
  std::vector<std::string> lines;
  // It stays on the screen after a good read too, so it is compared exactly, and an empty string
  // means the reader is silent.
  std::string opening;  // what the reader writes before it opens the file
  Caller expected;
};

// The fixtures describe much the same caller, so differences in the expected values show the
// layouts' own rules. CHAIN.TXT, DOOR.SYS and SFDOORS.DAT join the later words of a name, giving
// "VANDYKE", where others keep "VAN DYKE". JUMPER.DAT gives access 0, and its graphics flags TRUE
// and FALSE give level 2. DOOR32.SYS uses the alias and has handle -1, so this row needs no open
// descriptor.
const std::vector<ReaderCase>& ReaderCases() {
  // Built on the first call from a test and kept until the program ends, so the returned reference
  // stays valid.
  static const std::vector<ReaderCase> cases = {
      {"DORINFO for QBBS", BbsType::Qbbs, "DORINFO1.DEF", DorinfoFixture, "",
       {"JOHN", "VAN DYKE", 2, 2400, 45, 100, 3, false}},
      {"DORINFO for RBBS", BbsType::Rbbs16, "DORINFO1.DEF", DorinfoFixture, "",
       {"JOHN", "VAN DYKE", 2, 2400, 45, 100, 3, false}},
      {"CHAIN.TXT", BbsType::Wwiv, "chain.txt", ChainTxtFixture, "Opening file \"Chain.txt\"\r\n",
       {"JOHN", "VANDYKE", 2, 2400, 45, 100, 3, false}},
      {"INFO.BBS", BbsType::Phoenix, "info.bbs", InfoBbsFixture, "Opening file \"info.bbs\"\r\n",
       {"JOHN", "VAN DYKE", 2, 2400, 45, 100, 3, false}},
      {"CALLINFO.BBS", BbsType::Wildcat, "callinfo.bbs", CallinfoBbsFixture, "Opening file \"Callinfo.bbs\".\r\n",
       {"JOHN", "VAN DYKE", 2, 2400, 45, 100, 3, false}},
      {"DOOR.SYS", BbsType::DoorSys, "DOOR.SYS", DoorSysFixture, "Opening \"DOOR.SYS\".\r\n",
       {"JOHN", "VANDYKE", 2, 2400, 45, 100, 3, false}},
      {"SFDOORS.DAT", BbsType::Spitfire, "SFDOORS.DAT", SfDoorsDatFixture, "Opening \"SFDOORS.DAT\".\r\n",
       {"JOHN", "VANDYKE", 2, 2400, 45, 100, 3, false}},
      {"JUMPER.DAT", BbsType::TwoAm, "JUMPER.DAT", JumperDatFixture, "Opening JUMPER.DAT\r\n",
       {"JOHN", "VAN DYKE", 2, 2400, 45, 0, 2, false}},
      {"DOOR32.SYS", BbsType::Door32, "DOOR32.SYS", WithLine(Door32SysFixture, 2, "-1"),
       "Opening \"DOOR32.SYS\".\r\n", {"JOHNNY", "V", 1, 38400, 45, 100, 3, false}},
  };
  return cases;
}

void ExpectCaller(const Caller& e) {
  EXPECT_EQ(Session.UserFirstName, e.first);
  EXPECT_EQ(Session.UserLastName, e.last);
  EXPECT_EQ(Session.PortNumber, e.port);
  EXPECT_EQ(Session.BaudRate, e.baud);
  EXPECT_EQ(Session.TimeLeft, e.timeLeft);
  EXPECT_EQ(Session.AccessLevel, e.access);
  EXPECT_EQ(Session.GraphicsLevel, e.graphics);
  // Levels 3 and up mean ANSI; level 2 has some graphics but no ANSI.
  EXPECT_EQ(Session.AnsiEnabled, e.graphics >= 3);
  EXPECT_EQ(Session.LocalMode, e.local);
}

// Reads a drop file of the given kind written as the given text; returns the exit code.
int ReadAs(const TempDir& dir, BbsType kind, const std::string& file, const std::string& text) {
  HingewayResetForTest();
  SetControlDefaultsForTest();
  // The kind is what selects the reader, so it must match the file name; it is set after the reset
  // so that the reset cannot undo it.
  Session.BbsKind = kind;
  dir.write(file, text);
  // Capturing starts just before the run, which keeps output of earlier reads out of the
  // comparison.
  CaptureLocalOutput();
  return RunProgram(ReadDropFile);
}

TEST(DropFileText, EveryReaderWithCrLfAndLoneLf) {
  TempDir dir;
  for (const ReaderCase& c : ReaderCases()) {
    // DOS hosts end lines with CR LF and Linux hosts with LF alone. Both must give the same
    // caller: a CR left on a line would spoil names and exact words such as "GR".
    for (bool lfOnly : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (lfOnly ? " (LF)" : " (CR LF)"));
      EXPECT_EQ(ReadAs(dir, c.kind, c.file, lfOnly ? UnixLines(c.lines) : DosLines(c.lines)), 0);
      ExpectCaller(c.expected);
      EXPECT_EQ(LocalOutput, c.opening);
      // The error path rings four bells, so a count of 0 shows that the reader did not take it.
      EXPECT_EQ(Fake.bells, 0);
    }
  }
}

// What the legacy files carry of the caller's screen and his two names,
// where their layouts have them; nothing where they do not.
TEST(DropFileText, ScreenSizeAndBothNamesWhereTheFileHasThem) {
  TempDir dir;
  const struct {
    const char* name;
    BbsType kind;
    const char* file;
    std::vector<std::string> lines;
    uint16_t columns, rows;
    std::string alias, realName;
  } cases[] = {
      {"CHAIN.TXT", BbsType::Wwiv, "chain.txt", ChainTxtFixture, 80, 25, "JOHN VAN DYKE", "John Van Dyke"},
      {"CHAIN.TXT, a wide screen", BbsType::Wwiv, "chain.txt", WithLine(WithLine(ChainTxtFixture, 9, "132"), 10, "50"),
       132, 50, "JOHN VAN DYKE", "John Van Dyke"},
      {"CHAIN.TXT, sizes that say nothing", BbsType::Wwiv, "chain.txt",
       WithLine(WithLine(ChainTxtFixture, 9, "0"), 10, "lots"), 0, 0, "JOHN VAN DYKE", "John Van Dyke"},
      {"DOOR.SYS: the page length", BbsType::DoorSys, "DOOR.SYS", DoorSysFixture, 0, 23, "", ""},
      {"DOOR.SYS, ENiGMA's rows", BbsType::DoorSys, "DOOR.SYS", WithLine(DoorSysFixture, 21, "50"), 0, 50, "", ""},
      {"DOOR.SYS, 20 lines", BbsType::DoorSys, "DOOR.SYS",
       std::vector<std::string>(DoorSysFixture.begin(), DoorSysFixture.begin() + 20), 0, 0, "", ""},
      {"DOOR32.SYS", BbsType::Door32, "DOOR32.SYS", Door32SysFixture, 0, 0, "Johnny V", "John van Dyke"},
      {"DORINFO1.DEF", BbsType::Qbbs, "DORINFO1.DEF", DorinfoFixture, 0, 0, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ReadAs(dir, c.kind, c.file, DosLines(c.lines)), 0);
    EXPECT_EQ(Session.CallerColumns, c.columns);
    EXPECT_EQ(Session.CallerRows, c.rows);
    // Alias and real name keep the file's letter case, unlike the first and last name, which are
    // put in upper case. Layouts with a single name leave both empty.
    EXPECT_EQ(Session.UserAlias, c.alias);
    EXPECT_EQ(Session.UserRealName, c.realName);
  }
}

TEST(DropFileText, ChainTxtReplacesSiteNames) {
  TempDir dir;
  ReadAs(dir, BbsType::Wwiv, "chain.txt", DosLines(ChainTxtFixture));
  EXPECT_EQ(Session.BbsName, "The Tumblerock BBS");
  EXPECT_EQ(Session.SysopFirstName, "Alder");  // word split, case kept
  // "Alder Q Finch" splits into the first word and the rest, joined without spaces.
  EXPECT_EQ(Session.SysopLastName, "QFinch");

  ReadAs(dir, BbsType::Wwiv, "chain.txt", DosLines(WithLine(ChainTxtFixture, 22, std::string(80, 'n'))));
  // The board name is cut at 70 characters.
  EXPECT_EQ(Session.BbsName, std::string(70, 'n'));
}

// One line of a fixture changed, and what the reader makes of it.
struct LineCase {
  const char* name;
  BbsType kind;
  const char* file;
  // A pointer, so that the many rows share one fixture; WithLine works on a copy and the fixture
  // itself never changes.
  const std::vector<std::string>* fixture;
  // Numbered from 1, as WithLine expects.
  size_t line;
  // Replaces the whole line. The same sort of text can mean different things to two readers:
  // "COM12" gives port 1 in DORINFO, while "COM10:" gives port 0, and with it local mode, in
  // DOOR.SYS.
  std::string text;
  // Reads the global Session and captures nothing, so it is valid only between this row's read and
  // the next one.
  std::function<void()> check;
};

// Some rows fix the width of a number. CHAIN.TXT seconds are held in 16 bits: 70000 leaves 4464,
// and 4464 / 60 = 74.4 gives 74 minutes. The DORINFO graphics level is the number plus one in 8
// bits: 2147483647 + 1 has a zero low byte, so the level is 0, while junk counts as 0 and gives
// level 1. A record number may have nine digits: 999999999 is kept, but 1234567890 gives -1.
const std::vector<LineCase>& LineCases() {
  static const std::vector<LineCase> cases = {
      // DORINFO: port, the speed (a line that starts with a number is that
      // speed, else what stands before BAUD), graphics, trimmed numbers.
      {"DORINFO 0 BAUD", BbsType::Qbbs, "DORINFO1.DEF", &DorinfoFixture, 5, "0 BAUD",
       [] { EXPECT_EQ(Session.BaudRate, 0); EXPECT_TRUE(Session.LocalMode); }},
      {"DORINFO 0", BbsType::Qbbs, "DORINFO1.DEF", &DorinfoFixture, 5, "0",
       [] { EXPECT_EQ(Session.BaudRate, 0); EXPECT_TRUE(Session.LocalMode); }},
      {"DORINFO a bare speed", BbsType::Qbbs, "DORINFO1.DEF", &DorinfoFixture, 5, "57600",
       [] { EXPECT_EQ(Session.BaudRate, 57600); EXPECT_FALSE(Session.LocalMode); }},
      {"DORINFO a bare 2400", BbsType::Qbbs, "DORINFO1.DEF", &DorinfoFixture, 5, "2400",
       [] { EXPECT_EQ(Session.BaudRate, 2400); EXPECT_FALSE(Session.LocalMode); }},
      {"DORINFO LOCAL", BbsType::Qbbs, "DORINFO1.DEF", &DorinfoFixture, 5, "LOCAL BAUD",
       [] { EXPECT_EQ(Session.BaudRate, 0); EXPECT_TRUE(Session.LocalMode); }},
      {"DORINFO 19200", BbsType::Qbbs, "DORINFO1.DEF", &DorinfoFixture, 5, "19200 BAUD,N,8,1",
       [] { EXPECT_EQ(Session.BaudRate, 19200); EXPECT_FALSE(Session.LocalMode); }},
      {"DORINFO 2400BAUD", BbsType::Qbbs, "DORINFO1.DEF", &DorinfoFixture, 5, "2400BAUD",
       [] { EXPECT_EQ(Session.BaudRate, 2400); }},
      {"DORINFO lower-case baud", BbsType::Qbbs, "DORINFO1.DEF", &DorinfoFixture, 5, "9600 baud",
       [] { EXPECT_EQ(Session.BaudRate, 9600); }},
      {"DORINFO leading space", BbsType::Qbbs, "DORINFO1.DEF", &DorinfoFixture, 5, " 9600 BAUD",
       [] { EXPECT_EQ(Session.BaudRate, 9600); }},
      {"DORINFO BAUD at the start", BbsType::Qbbs, "DORINFO1.DEF", &DorinfoFixture, 5, "BAUD 2400",
       [] { EXPECT_EQ(Session.BaudRate, 0); EXPECT_TRUE(Session.LocalMode); }},
      {"DORINFO COM0", BbsType::Qbbs, "DORINFO1.DEF", &DorinfoFixture, 4, "COM0",
       [] { EXPECT_EQ(Session.PortNumber, 0); EXPECT_TRUE(Session.LocalMode); EXPECT_EQ(Session.BaudRate, 2400); }},
      {"DORINFO COM", BbsType::Qbbs, "DORINFO1.DEF", &DorinfoFixture, 4, "COM",
       [] { EXPECT_EQ(Session.PortNumber, 0); EXPECT_TRUE(Session.LocalMode); }},
      {"DORINFO COM12", BbsType::Qbbs, "DORINFO1.DEF", &DorinfoFixture, 4, "COM12",
       [] { EXPECT_EQ(Session.PortNumber, 1); }},
      {"DORINFO graphics 0", BbsType::Qbbs, "DORINFO1.DEF", &DorinfoFixture, 10, "0",
       [] { EXPECT_EQ(Session.GraphicsLevel, 1); EXPECT_FALSE(Session.AnsiEnabled); }},
      {"DORINFO graphics 1", BbsType::Qbbs, "DORINFO1.DEF", &DorinfoFixture, 10, "1",
       [] { EXPECT_EQ(Session.GraphicsLevel, 2); EXPECT_FALSE(Session.AnsiEnabled); }},
      {"DORINFO graphics junk", BbsType::Qbbs, "DORINFO1.DEF", &DorinfoFixture, 10, "yes",
       [] { EXPECT_EQ(Session.GraphicsLevel, 1); }},
      {"DORINFO graphics held in 8 bits", BbsType::Qbbs, "DORINFO1.DEF", &DorinfoFixture, 10, "2147483647",
       [] { EXPECT_EQ(Session.GraphicsLevel, 0); EXPECT_FALSE(Session.AnsiEnabled); }},
      {"DORINFO names whole lines", BbsType::Qbbs, "DORINFO1.DEF", &DorinfoFixture, 7, "Mary Ann",
       [] { EXPECT_EQ(Session.UserFirstName, "MARY ANN"); EXPECT_EQ(Session.UserLastName, "VAN DYKE"); }},
      {"DORINFO time with spaces", BbsType::Qbbs, "DORINFO1.DEF", &DorinfoFixture, 12, "  30   ",
       [] { EXPECT_EQ(Session.TimeLeft, 30); }},
      {"DORINFO networked line unused", BbsType::Qbbs, "DORINFO1.DEF", &DorinfoFixture, 6, "Networked",
       [] { EXPECT_EQ(Session.UserFirstName, "JOHN"); }},
      // CHAIN.TXT: seconds, flags.
      {"CHAIN 90.500 s", BbsType::Wwiv, "chain.txt", &ChainTxtFixture, 16, "90.500",
       [] { EXPECT_EQ(Session.TimeLeft, 2); }},
      {"CHAIN 29.999 s", BbsType::Wwiv, "chain.txt", &ChainTxtFixture, 16, "29.999",
       [] { EXPECT_EQ(Session.TimeLeft, 0); }},
      {"CHAIN 30 s", BbsType::Wwiv, "chain.txt", &ChainTxtFixture, 16, "   30",
       [] { EXPECT_EQ(Session.TimeLeft, 1); }},
      {"CHAIN seconds junk", BbsType::Wwiv, "chain.txt", &ChainTxtFixture, 16, "lots",
       [] { EXPECT_EQ(Session.TimeLeft, 0); }},
      {"CHAIN seconds in 16 bits", BbsType::Wwiv, "chain.txt", &ChainTxtFixture, 16, "70000.0",
       [] { EXPECT_EQ(Session.TimeLeft, 74); }},
      {"CHAIN ANSI 0", BbsType::Wwiv, "chain.txt", &ChainTxtFixture, 14, "0",
       [] { EXPECT_EQ(Session.GraphicsLevel, 1); EXPECT_FALSE(Session.AnsiEnabled); }},
      {"CHAIN ANSI empty", BbsType::Wwiv, "chain.txt", &ChainTxtFixture, 14, "",
       [] { EXPECT_EQ(Session.GraphicsLevel, 3); }},
      {"CHAIN remote 0", BbsType::Wwiv, "chain.txt", &ChainTxtFixture, 15, "0",
       [] { EXPECT_TRUE(Session.LocalMode); }},
      {"CHAIN remote empty", BbsType::Wwiv, "chain.txt", &ChainTxtFixture, 15, "",
       [] { EXPECT_FALSE(Session.LocalMode); }},
      // INFO.BBS: a folded local flag, an exact ANSI flag, the first-space split.
      {"INFO ANSI True", BbsType::Phoenix, "info.bbs", &InfoBbsFixture, 8, "True",
       [] { EXPECT_EQ(Session.GraphicsLevel, 1); }},
      {"INFO local True", BbsType::Phoenix, "info.bbs", &InfoBbsFixture, 5, "True",
       [] { EXPECT_TRUE(Session.LocalMode); }},
      {"INFO one-word name", BbsType::Phoenix, "info.bbs", &InfoBbsFixture, 1, "Cher",
       [] { EXPECT_EQ(Session.UserFirstName, "CHER"); EXPECT_EQ(Session.UserLastName, ""); }},
      {"INFO name with leading space", BbsType::Phoenix, "info.bbs", &InfoBbsFixture, 1, " Cher Bono",
       [] { EXPECT_EQ(Session.UserFirstName, ""); EXPECT_EQ(Session.UserLastName, "CHER BONO"); }},
      {"INFO time with trailing space", BbsType::Phoenix, "info.bbs", &InfoBbsFixture, 7, "45 ",
       [] { EXPECT_EQ(Session.TimeLeft, 0); }},
      // CALLINFO.BBS.
      {"CALLINFO connection empty", BbsType::Wildcat, "callinfo.bbs", &CallinfoBbsFixture, 28, "",
       [] { EXPECT_TRUE(Session.LocalMode); }},
      {"CALLINFO remote folded", BbsType::Wildcat, "callinfo.bbs", &CallinfoBbsFixture, 28, "Remote",
       [] { EXPECT_FALSE(Session.LocalMode); }},
      {"CALLINFO mono", BbsType::Wildcat, "callinfo.bbs", &CallinfoBbsFixture, 6, "MONO",
       [] { EXPECT_EQ(Session.GraphicsLevel, 1); }},
      {"CALLINFO color folded", BbsType::Wildcat, "callinfo.bbs", &CallinfoBbsFixture, 6, "Color",
       [] { EXPECT_EQ(Session.GraphicsLevel, 3); }},
      {"CALLINFO port missing", BbsType::Wildcat, "callinfo.bbs", &CallinfoBbsFixture, 29, "COM",
       [] { EXPECT_EQ(Session.PortNumber, 0); }},
      // DOOR.SYS: the port line, untrimmed numbers, the exact graphics word.
      {"DOOR.SYS COM10:", BbsType::DoorSys, "DOOR.SYS", &DoorSysFixture, 1, "COM10:",
       [] { EXPECT_EQ(Session.PortNumber, 0); EXPECT_TRUE(Session.LocalMode); }},
      {"DOOR.SYS COM0:", BbsType::DoorSys, "DOOR.SYS", &DoorSysFixture, 1, "COM0:",
       [] { EXPECT_EQ(Session.PortNumber, 0); EXPECT_TRUE(Session.LocalMode); }},
      {"DOOR.SYS COM1", BbsType::DoorSys, "DOOR.SYS", &DoorSysFixture, 1, "COM1",
       [] { EXPECT_EQ(Session.PortNumber, 1); EXPECT_FALSE(Session.LocalMode); }},
      {"DOOR.SYS port empty", BbsType::DoorSys, "DOOR.SYS", &DoorSysFixture, 1, "",
       [] { EXPECT_EQ(Session.PortNumber, 0); EXPECT_TRUE(Session.LocalMode); }},
      {"DOOR.SYS 45 and a space", BbsType::DoorSys, "DOOR.SYS", &DoorSysFixture, 19, "45 ",
       [] { EXPECT_EQ(Session.TimeLeft, 0); }},
      {"DOOR.SYS leading spaces", BbsType::DoorSys, "DOOR.SYS", &DoorSysFixture, 19, "  45",
       [] { EXPECT_EQ(Session.TimeLeft, 45); }},
      {"DOOR.SYS gr", BbsType::DoorSys, "DOOR.SYS", &DoorSysFixture, 20, "gr",
       [] { EXPECT_EQ(Session.GraphicsLevel, 1); }},
      {"DOOR.SYS three-word name", BbsType::DoorSys, "DOOR.SYS", &DoorSysFixture, 10, "mary ann  smith",
       [] { EXPECT_EQ(Session.UserFirstName, "MARY"); EXPECT_EQ(Session.UserLastName, "ANNSMITH"); }},
      // DOOR.SYS line 26: the user's record number, digits only.
      {"DOOR.SYS record 7", BbsType::DoorSys, "DOOR.SYS", &DoorSysFixture, 26, "7",
       [] { EXPECT_EQ(Session.UserRecordNumber, 7); }},
      {"DOOR.SYS record 0 with blanks", BbsType::DoorSys, "DOOR.SYS", &DoorSysFixture, 26, " 0 ",
       [] { EXPECT_EQ(Session.UserRecordNumber, 0); }},
      {"DOOR.SYS record empty", BbsType::DoorSys, "DOOR.SYS", &DoorSysFixture, 26, "",
       [] { EXPECT_EQ(Session.UserRecordNumber, -1); }},
      {"DOOR.SYS record not a number", BbsType::DoorSys, "DOOR.SYS", &DoorSysFixture, 26, "7a",
       [] { EXPECT_EQ(Session.UserRecordNumber, -1); }},
      {"DOOR.SYS record negative", BbsType::DoorSys, "DOOR.SYS", &DoorSysFixture, 26, "-7",
       [] { EXPECT_EQ(Session.UserRecordNumber, -1); }},
      {"DOOR.SYS record of ten digits", BbsType::DoorSys, "DOOR.SYS", &DoorSysFixture, 26, "1234567890",
       [] { EXPECT_EQ(Session.UserRecordNumber, -1); }},
      {"DOOR.SYS record of nine digits", BbsType::DoorSys, "DOOR.SYS", &DoorSysFixture, 26, "999999999",
       [] { EXPECT_EQ(Session.UserRecordNumber, 999999999); }},
      // SFDOORS.DAT: the port decides local mode.
      {"SFDOORS speed 0 port 2", BbsType::Spitfire, "SFDOORS.DAT", &SfDoorsDatFixture, 5, "0",
       [] { EXPECT_FALSE(Session.LocalMode); EXPECT_EQ(Session.PortNumber, 2); }},
      {"SFDOORS port 0", BbsType::Spitfire, "SFDOORS.DAT", &SfDoorsDatFixture, 6, "0",
       [] { EXPECT_TRUE(Session.LocalMode); }},
      {"SFDOORS graphics folded", BbsType::Spitfire, "SFDOORS.DAT", &SfDoorsDatFixture, 10, "true",
       [] { EXPECT_EQ(Session.GraphicsLevel, 3); }},
      {"SFDOORS graphics false", BbsType::Spitfire, "SFDOORS.DAT", &SfDoorsDatFixture, 10, "FALSE",
       [] { EXPECT_EQ(Session.GraphicsLevel, 1); }},
      // JUMPER.DAT: the two graphics flags, port and speed.
      {"JUMPER both TRUE", BbsType::TwoAm, "JUMPER.DAT", &JumperDatFixture, 16, "TRUE",
       [] { EXPECT_EQ(Session.GraphicsLevel, 3); }},
      {"JUMPER ANSI flag empty", BbsType::TwoAm, "JUMPER.DAT", &JumperDatFixture, 16, "",
       [] { EXPECT_EQ(Session.GraphicsLevel, 1); }},
      {"JUMPER first flag FALSE", BbsType::TwoAm, "JUMPER.DAT", &JumperDatFixture, 15, "FALSE",
       [] { EXPECT_EQ(Session.GraphicsLevel, 1); }},
      {"JUMPER first flag folded", BbsType::TwoAm, "JUMPER.DAT", &JumperDatFixture, 15, "True",
       [] { EXPECT_EQ(Session.GraphicsLevel, 1); }},
      {"JUMPER port 0", BbsType::TwoAm, "JUMPER.DAT", &JumperDatFixture, 9, "0",
       [] { EXPECT_TRUE(Session.LocalMode); EXPECT_EQ(Session.BaudRate, 2400); }},
      {"JUMPER speed 0", BbsType::TwoAm, "JUMPER.DAT", &JumperDatFixture, 10, "0",
       [] { EXPECT_TRUE(Session.LocalMode); EXPECT_EQ(Session.PortNumber, 2); }},
      // Speeds are held whole: 65536 is a caller at that speed, not a local call.
      {"JUMPER speed 65536", BbsType::TwoAm, "JUMPER.DAT", &JumperDatFixture, 10, "65536",
       [] { EXPECT_FALSE(Session.LocalMode); EXPECT_EQ(Session.BaudRate, 65536u); }},
      {"DOOR.SYS speed 115200", BbsType::DoorSys, "DOOR.SYS", &DoorSysFixture, 5, "115200",
       [] { EXPECT_EQ(Session.BaudRate, 115200u); }},
  };
  return cases;
}

// Local mode hangs on different lines. In DORINFO and JUMPER.DAT a port of 0 or a speed of 0 is
// enough; in SFDOORS.DAT speed 0 with port 2 is still a remote caller. CHAIN.TXT has a flag where
// "0" means local and an empty line means remote, but in CALLINFO.BBS an empty connection line
// means local.
TEST(DropFileText, LineRules) {
  TempDir dir;
  // Whether letter case matters depends on the line: INFO.BBS accepts "True" for local mode but
  // not for ANSI, SFDOORS.DAT accepts "true" for graphics, and JUMPER.DAT does not take "True" for
  // its first flag.
  for (const LineCase& c : LineCases()) {
    SCOPED_TRACE(c.name);
    // Blanks matter as well. DORINFO trims its numbers, so "  30   " is 30 minutes. DOOR.SYS takes
    // "  45" as 45, but "45 " is no number to it and gives 0, as it does in INFO.BBS.
    EXPECT_EQ(ReadAs(dir, c.kind, c.file, DosLines(WithLine(*c.fixture, c.line, c.text))), 0);
    c.check();
  }
}

TEST(DropFileText, DorinfoGraphicsWithColor1) {
  TempDir dir;
  // With the option on, the level is the number plus two instead of plus one, so "1" already
  // reaches level 3 and ANSI.
  const std::pair<const char*, uint8_t> cases[] = {{"0", 2}, {"1", 3}, {"2", 4}, {"2  ", 4}};
  for (const auto& [value, level] : cases) {
    HingewayResetForTest();
    SetControlDefaultsForTest();
    // ReadAs would not do here: it resets the state and starts the run in one go, which leaves no
    // place to set the option.
    Session.GraphicsOneIsColour = true;
    Session.BbsKind = BbsType::Rbbs16;
    dir.write("DORINFO1.DEF", DosLines(WithLine(DorinfoFixture, 10, value)));
    EXPECT_EQ(RunProgram(ReadDropFile), 0);
    EXPECT_EQ(Session.GraphicsLevel, level) << value;
    EXPECT_EQ(Session.AnsiEnabled, level >= 3);
  }
}

// What each reader makes of an empty file: every line reads as empty.
TEST(DropFileText, EmptyFileGivesEachFallback) {
  TempDir dir;
  // CHAIN.TXT stands out with level 3 and a remote caller, since its two flags must say "0" to
  // switch something off. INFO.BBS is also remote, because its local flag must say TRUE. The
  // others end up local, mostly through a port of 0.
  const std::pair<const char*, Caller> cases[] = {
      {"DORINFO1.DEF", {"", "", 0, 0, 0, 0, 1, true}},
      {"chain.txt", {"", "", 0, 0, 0, 0, 3, false}},
      {"info.bbs", {"", "", 0, 0, 0, 0, 1, false}},
      {"callinfo.bbs", {"", "", 0, 0, 0, 0, 1, true}},
      {"DOOR.SYS", {"", "", 0, 0, 0, 0, 1, true}},
      {"SFDOORS.DAT", {"", "", 0, 0, 0, 0, 1, true}},
      {"JUMPER.DAT", {"", "", 0, 0, 0, 0, 1, true}},
      {"DOOR32.SYS", {"", "", 0, 0, 0, 0, 1, true}},
  };
  for (const ReaderCase& r : ReaderCases()) {
    for (const auto& [file, expected] : cases) {
      // Matching by file name lets the two DORINFO readers share one expectation.
      if (std::string(file) != r.file) continue;
      SCOPED_TRACE(r.name);
      EXPECT_EQ(ReadAs(dir, r.kind, r.file, ""), 0);
      ExpectCaller(expected);
      if (r.kind == BbsType::Wwiv) {
        // The empty lines replace the site names too: the defaults set before the read do not come
        // back.
        EXPECT_EQ(Session.BbsName, "");
        EXPECT_EQ(Session.SysopFirstName, "");
      }
    }
  }
}

TEST(DropFileText, ShortFileKeepsTheLinesItHas) {
  TempDir dir;
  for (const ReaderCase& r : ReaderCases()) {
    // Cut before the minutes line; with no line end after the last line.
    const std::vector<std::string> cut(r.lines.begin(), r.lines.begin() + 3);
    // Takes off the last CR LF, so the third line ends with the file and must still count as a
    // line.
    const std::string text = DosLines(cut).substr(0, DosLines(cut).size() - 2);
    SCOPED_TRACE(r.name);
    EXPECT_EQ(ReadAs(dir, r.kind, r.file, text), 0);
    EXPECT_EQ(Session.TimeLeft, 0);
    // Nothing follows the opening text: a short text file is no error.
    EXPECT_EQ(LocalOutput, r.opening);
  }
  ReadAs(dir, BbsType::DoorSys, "DOOR.SYS", DosLines({"COM2:", "", "", "", "2400", "", "", "", "", "ann lee"}));
  EXPECT_EQ(Session.PortNumber, 2);
  EXPECT_EQ(Session.BaudRate, 2400);
  EXPECT_EQ(Session.UserFirstName, "ANN");
  EXPECT_EQ(Session.UserLastName, "LEE");
  EXPECT_EQ(Session.TimeLeft, 0);
  EXPECT_EQ(Session.GraphicsLevel, 1);
  // The 20-line layout gives no record number.
  ReadAs(dir, BbsType::DoorSys, "DOOR.SYS",
         DosLines(std::vector<std::string>(DoorSysFixture.begin(), DoorSysFixture.begin() + 20)));
  EXPECT_EQ(Session.GraphicsLevel, 3);
  EXPECT_EQ(Session.UserRecordNumber, -1);
}

TEST(DropFileText, OverlongLinesAndCtrlZ) {
  TempDir dir;
  // A 300-character name line counts 255 characters and the next line is still line 11.
  ReadAs(dir, BbsType::DoorSys, "DOOR.SYS", DosLines(WithLine(DoorSysFixture, 10, std::string(300, 'a'))));
  // Of the 255 characters kept from the line, the name takes 30.
  EXPECT_EQ(Session.UserFirstName, std::string(30, 'A'));
  EXPECT_EQ(Session.AccessLevel, 100);
  // Ctrl-Z ends the file: the lines after it read as empty.
  std::vector<std::string> lines = DoorSysFixture;
  lines[14] = "\x1a" "100";
  ReadAs(dir, BbsType::DoorSys, "DOOR.SYS", DosLines(lines));
  EXPECT_EQ(Session.UserFirstName, "JOHN");
  EXPECT_EQ(Session.AccessLevel, 0);
  EXPECT_EQ(Session.TimeLeft, 0);
}

struct MissingCase {
  BbsType kind;
  // It matters for the DORINFO readers, which put the node in the file name: node 12 looks for
  // DORINFO12.DEF.
  uint8_t node;
  std::string output;
};

TEST(DropFileText, MissingFileStopsWithTheReadersMessage) {
  const MissingCase cases[] = {
      {BbsType::Qbbs, 1, "\a\aERROR: Can't open DORINFO1.DEF\r\n\a\a"},
      {BbsType::Rbbs16, 12, "\a\aERROR: Can't open DORINFO12.DEF\r\n\a\a"},
      {BbsType::Wwiv, 1, "Opening file \"Chain.txt\"\r\n\a\aERROR: Error in opening \"Chain.txt\"\r\n\a\a"},
      {BbsType::Phoenix, 1, "Opening file \"info.bbs\"\r\n\a\aERROR: Error in opening \"info.bbs\"\r\n\a\a"},
      {BbsType::Wildcat, 1,
       "Opening file \"Callinfo.bbs\".\r\n\a\aERROR: Error in opening \"Callinfo.bbs\"\r\n\a\a"},
      {BbsType::DoorSys, 1, "Opening \"DOOR.SYS\".\r\n\a\aERROR: Cannot load DOOR.SYS\r\n\a\a"},
      {BbsType::Spitfire, 1, "Opening \"SFDOORS.DAT\".\r\n\a\aERROR: Cannot load SFDOORS.DAT\r\n\a\a"},
      {BbsType::TwoAm, 1, "Opening JUMPER.DAT\r\n\a\aERROR: Cannot open JUMPER.DAT\r\n\a\a"},
      {BbsType::Door32, 1, "Opening \"DOOR32.SYS\".\r\n\a\aERROR: Cannot load DOOR32.SYS\r\n\a\a"},
      {BbsType::PcBoard12, 1, "\a\aERROR: Can't read system file PCBOARD.SYS\r\n\a\a"},
      {BbsType::PcBoard14, 1, "\a\aERROR: ... Unable to open pcboard.sys file...\r\n\a\a"},
  };
  TempDir dir;
  for (const MissingCase& c : cases) {
    SCOPED_TRACE(BbsTypeName(c.kind));
    HingewayResetForTest();
    SetControlDefaultsForTest();
    Session.BbsKind = c.kind;
    Session.NodeNumber = c.node;
    // A directory that does not exist, so the readers find nothing whatever the temporary
    // directory holds.
    Session.DropPath = "C:\\NOWHERE\\";
    CaptureLocalOutput();
    // Taken after the reset, so the difference covers this run alone.
    const uint64_t before = Fake.nowMs;
    // The program ends with code 0 even when the drop file is missing; a caller of RunProgram
    // cannot tell failure by it.
    EXPECT_EQ(RunProgram(ReadDropFile), 0);
    EXPECT_EQ(LocalOutput, c.output);
    // Two bells ring before the message and two after it, the same four \a bytes that the expected
    // output contains.
    EXPECT_EQ(Fake.bells, 4);
    // The stop includes pauses of 2000 ms in all, measured on the fake clock.
    EXPECT_EQ(Fake.nowMs - before, 2000u);
  }
}

TEST(DropFileText, DirectoryOfTheDropFileNameCannotBeLoaded) {
  TempDir dir;
  // Writing a file below DOOR.SYS makes DOOR.SYS itself a directory.
  dir.write("DOOR.SYS/inside", "x");
  HingewayResetForTest();
  SetControlDefaultsForTest();
  Session.BbsKind = BbsType::DoorSys;
  CaptureLocalOutput();
  EXPECT_EQ(RunProgram(ReadDropFile), 0);
  // The text is the one for a missing file, with no reason added.
  EXPECT_EQ(LocalOutput, "Opening \"DOOR.SYS\".\r\n\a\aERROR: Cannot load DOOR.SYS\r\n\a\a");
}

TEST(DropFileText, AFifoOfTheDropFileNameIsRefusedAtOnce) {
  TempDir dir;
  // Opening a FIFO for reading normally blocks until a writer comes, and there is none here, so a
  // reader that just opened it would hang the test.
  ASSERT_EQ(mkfifo("DOOR.SYS", 0666), 0);
  HingewayResetForTest();
  SetControlDefaultsForTest();
  Session.BbsKind = BbsType::DoorSys;
  CaptureLocalOutput();
  EXPECT_EQ(RunProgram(ReadDropFile), 0);
  // Unlike the directory, the FIFO is named in the message as the reason.
  EXPECT_EQ(LocalOutput,
            "Opening \"DOOR.SYS\".\r\n\a\aERROR: Cannot load DOOR.SYS: a FIFO, not a regular file\r\n\a\a");
}

}  // namespace

// The door log: how a line looks, where it goes, what happens when it cannot
// go there, the start line, and the one end line of every run with its reason.
#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <string>
#include <vector>

#include "doorkit/control_file.h"
#include "doorkit/door_input.h"
#include "doorkit/door_io.h"
#include "doorkit/door_log.h"
#include "doorkit/door_start.h"
#include "doorkit/drop_files.h"
#include "platform/files/files.h"
#include "platform/process/process.h"
#include "platform/terminal/console.h"
#include "platform/terminal/terminal.h"
#include "tests/doorkit/drop_file_support.h"
#include "tests/doorkit/supervision_fixture.h"

namespace {

const std::string Stamp = "2026-12-16 10:00:00 ";

// The log's lines, each without its line end.
std::vector<std::string> LogLines(const TempDir& dir, const std::string& name = "door.log") {
  std::vector<std::string> lines;
  const std::string text = dir.read(name);
  size_t start = 0;
  for (size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  EXPECT_EQ(start, text.size()) << "the log ends in the middle of a line";
  return lines;
}

// A line's event: what follows the date, the time and "node N".
std::string EventOf(const std::string& line) {
  EXPECT_EQ(line.rfind(Stamp.substr(0, 11), 0), 0u) << line;
  const size_t node = line.find(" node ");
  return node == std::string::npos ? line : line.substr(line.find(' ', node + 6) + 1);
}

std::vector<std::string> Events(const TempDir& dir, const std::string& name = "door.log") {
  std::vector<std::string> events;
  for (const std::string& line : LogLines(dir, name)) events.push_back(EventOf(line));
  return events;
}

size_t Count(const std::string& text, const std::string& needle) {
  size_t n = 0;
  for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
  return n;
}

class DoorLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    HingewayResetForTest();
    Session.NodeNumber = 1;
  }

  // A run of DoorStart with these control-file lines (and a log) and this
  // command line, then `after`; returns the log's events.
  std::vector<std::string> StartDoor(std::vector<std::string> control, const std::vector<std::string>& args,
                                     void (*after)() = [] {}) {
    HingewayResetForTest();
    std::remove((dir.path + "/door.log").c_str());
    ProgramSetArgs(args);
    control.push_back("LOGFILE door.log");
    dir.write("TMBLR.CTL", DosLines(control));
    EXPECT_EQ(ProgramRun([after] {
                DoorStart("TMBLR.CTL");
                after();
              }),
              0);
    return Events(dir);
  }

  TempDir dir;
};

TEST(DoorLogLine, DateTimeNodeAndEventOnOneSafeLine) {
  HingewayResetForTest();
  TimeOfDay when{14, 3, 22, 99};
  when.year = 2026;
  when.month = 12;
  when.day = 6;
  Session.NodeNumber = 3;
  EXPECT_EQ(DoorLogLine(when, "start: JANE PUBLIC"), "2026-12-06 14:03:22 node 3 start: JANE PUBLIC\n");
  // Whatever a name or an answer holds, the log stays printable text: C0
  // controls and DEL are shown as "?".
  EXPECT_EQ(DoorLogLine(when, "x\x1b[2J\tMiller\r\n\x7f"), "2026-12-06 14:03:22 node 3 x?[2J?Miller???\n");
  const std::string longest = DoorLogLine(when, std::string(DoorLogLineMax + 100, 'e'));
  EXPECT_EQ(longest.size(), DoorLogLineMax);
  EXPECT_EQ(longest.back(), '\n');
  Session.LogLocal = true;
  EXPECT_EQ(DoorLogLine(when, "maintenance: x"), "2026-12-06 14:03:22 local maintenance: x\n");
  // The fake clock's date moves on at midnight like the real one.
  Fake.nowMs = 24ull * 3600000 * 16 + 1000;
  const TimeOfDay later = Platform.timeOfDay();
  EXPECT_EQ(DoorLogLine(later, "e"), "2027-01-01 00:00:01 local e\n");
}

// The log is for people: UTF-8, the CP437 of names translated, what is
// UTF-8 already (a path on this machine) kept, controls as "?".
TEST(DoorLogLine, WrittenInUtf8) {
  HingewayResetForTest();
  TimeOfDay when{14, 3, 22, 0};
  when.year = 2026, when.month = 12, when.day = 6;
  Session.NodeNumber = 3;
  struct Case {
    const char* name;
    std::string event, logged;
  } cases[] = {
      {"CP437 capitals 80h-9Fh", "start: M\x9aLLER", "start: MÜLLER"},
      {"two names stay two", "M\x9aLLER M\x99LLER", "MÜLLER MÖLLER"},
      {"CP437 above 9Fh", "\xa0\xe1\xff \x9b \x80\x9f \xcd \xb2", "áß\u00a0 ¢ Çƒ ═ ▓"},
      {"a path in UTF-8 stays", "/srv/bbs/n\xc3\xb6" "de/DOOR32.SYS", "/srv/bbs/nöde/DOOR32.SYS"},
      {"a name a host wrote in UTF-8 stays", "M\xc3\x9cLLER", "MÜLLER"},
      {"C0 controls and DEL", "x\x1b[2J\t\r\n\x7f", "x?[2J????"},
      {"C1 controls written in UTF-8", "\xc2\x9b" "2J\xc2\x85", "?2J?"},
      {"no overlong form passes as UTF-8", "\xe0\x80\x9b", "α\u00c7¢"},
      {"a sequence cut short is CP437", "\xc3", "├"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DoorLogLine(when, c.event), "2026-12-06 14:03:22 node 3 " + c.logged + "\n");
  }
}

// A line over the limit gives way in its middle, never at its end.
TEST(DoorLogLine, ALongLineKeepsItsEnd) {
  HingewayResetForTest();
  TimeOfDay when{14, 3, 22, 0};
  when.year = 2026, when.month = 12, when.day = 6;
  Session.NodeNumber = 3;
  const std::string path = "/srv/bbs/" + std::string(DoorLogLineMax, 'd') + "/node3/DOOR32.SYS";
  std::string words;
  while (words.size() < DoorLogLineMax) words += "word ";
  struct Case {
    const char* name;
    std::string event;
    std::string begins, ends;
  } cases[] = {
      // A long path loses its middle: where it was and its file name stay.
      {"a long path", "end: start-up error, Cannot load DOOR32.SYS (" + path + "), exit code 0",
       "end: start-up error, Cannot load DOOR32.SYS (/srv/bbs/ddd", "ddd/node3/DOOR32.SYS), exit code 0"},
      // A long message and a short path: the message gives way.
      {"a long message", "end: start-up error, " + words + "(/srv/bbs/node3/DOOR32.SYS), exit code 0",
       "end: start-up error, word word", "word (/srv/bbs/node3/DOOR32.SYS), exit code 0"},
      // Never inside a UTF-8 character.
      {"CP437 letters", "end: " + std::string(DoorLogLineMax, '\x9a') + ", exit code 0", "end: ÜÜ", "ÜÜ, exit code 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string line = DoorLogLine(when, c.event);
    EXPECT_LE(line.size(), DoorLogLineMax);
    ASSERT_EQ(line.back(), '\n');
    const std::string event = line.substr(27, line.size() - 28);
    EXPECT_EQ(event.substr(0, c.begins.size()), c.begins);
    ASSERT_GE(event.size(), c.ends.size());
    EXPECT_EQ(event.substr(event.size() - c.ends.size()), c.ends);
    EXPECT_NE(event.find("..."), std::string::npos);
    for (size_t i = 0; i < line.size();) {
      char32_t u;
      const size_t n = Utf8Character(std::string_view(line).substr(i), u);
      ASSERT_NE(n, 0u) << "not UTF-8 at " << i;
      i += n;
    }
  }
}

// A start-up error's end line with a drop directory as long as /P takes:
// the path's end and the exit code are there, within the limit.
TEST_F(DoorLogTest, TheEndLineOfALongDropPathKeepsTheFileAndTheExitCode) {
  const std::string deep = std::string(100, 'p') + "/" + std::string(100, 'q');
  const std::vector<std::string> events = StartDoor({"BBSTYPE DOOR32"}, {"/P" + dir.path + "/" + deep});
  ASSERT_EQ(events.size(), 1u);
  const std::string ends = "/DOOR32.SYS), exit code 0";
  EXPECT_EQ(events[0].substr(events[0].size() - ends.size()), ends);
  EXPECT_EQ(events[0].rfind("end: start-up error, Cannot load DOOR32.SYS (" + dir.path + "/ppp", 0), 0u);
  for (const std::string& line : LogLines(dir)) EXPECT_LT(line.size(), DoorLogLineMax);
}

TEST_F(DoorLogTest, NoLogWithoutALogFileLine) {
  DoorLog("nothing");
  EXPECT_FALSE(dir.exists("door.log"));
  EXPECT_EQ(Fake.localOutput, "");
}

TEST_F(DoorLogTest, LinesAreAppendedToTheNamedFile) {
  dir.write("logs/Door.Log", "an older line\n");
  Session.LogFile = "LOGS\\DOOR.LOG";  // found in any letter case, as the door's other files are
  Session.NodeNumber = 12;
  DoorLog("first");
  Fake.nowMs += 61000;
  DoorLog("second");
  EXPECT_EQ(dir.read("logs/Door.Log"),
            "an older line\n2026-12-16 10:00:00 node 12 first\n2026-12-16 10:01:01 node 12 second\n");
  EXPECT_EQ(Fake.localOutput, "");
}

TEST_F(DoorLogTest, ALogThatCannotBeWrittenIsSaidOnceOnTheSysopsScreenOnly) {
  struct Case {
    const char* logFile;
    const char* reason;
  } cases[] = {{"no/such/dir/door.log", "Path not found"}, {"adir", "File access denied"}};
  dir.write("adir/x", "");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.logFile);
    HingewayResetForTest();
    FakeOpenRemoteDoor();
    Session.LogFile = c.logFile;
    const uint64_t before = Fake.nowMs;
    for (int i = 0; i < 3; ++i) DoorLog("event");
    const std::string note = std::string("Door log not written (") + c.reason + "): " + c.logFile + "\r\n";
    EXPECT_EQ(Count(Fake.localOutput, note), 1u);
    EXPECT_TRUE(Session.LogFailed);
    EXPECT_EQ(Fake.sentToCaller, "");
    EXPECT_EQ(Fake.nowMs, before);  // no waiting
  }
}

struct EndCase {
  const char* name;
  std::function<void()> prepare;  // before the run
  std::function<void()> body;     // the run, after the end line's step is installed
  std::string end;                // the end line's event
  int code;
};

TEST_F(DoorLogTest, EveryEndLeavesOneEndLineWithItsReason) {
  const EndCase cases[] = {
      {"the program's own end", [] {}, [] { ProgramEnd(0); }, "end: normal, exit code 0", 0},
      {"the program runs out", [] {}, [] {}, "end: normal, exit code 0", 0},
      {"carrier lost", [] { MakeDoorRemote(); },
       [] {
         Fake.carrier = false;
         DoorReadKey();
       },
       "end: carrier lost, exit code 0", 0},
      {"carrier lost while sending: noticed at the next key wait", [] { MakeDoorRemote(); },
       [] {
         Fake.carrier = false;
         DoorWriteLn("gone");
         DoorReadKey();
       },
       "end: carrier lost, exit code 0", 0},
      {"time limit", [] { Session.TimeLeft = 1; }, [] { DoorReadKey(); }, "end: time limit, exit code 0", 0},
      {"inactivity", [] { Session.InactivitySeconds = 90; }, [] { DoorReadKey(); },
       "end: inactivity, no key for 90 seconds, exit code 0", 0},
      {"a request to end", [] {}, [] {
         ProgramRequestTerminate();
         DoorReadKey();
       },
       "end: end requested, exit code 0", 0},
      {"a signal", [] { ProgramInstallSignalHandlers(); },
       [] {
         std::raise(SIGHUP);
         DoorReadKey();
       },
       "end: signal SIGHUP, exit code 0", 0},
      {"a run-time error", [] {}, [] { RunTimeError(DosError::AccessDenied, "TMBWIN.DAT"); },
       "end: Runtime error 5: File access denied", 5},
      {"a start-up error",
       [] {
         Session.BbsKind = BbsType::DoorSys;
         Session.DropPath = "/bbs/node3/";
         DoorLogNoteDropFile(DropFileRealPath());  // as reading it does
       },
       [] { StartupError("Cannot load DOOR.SYS"); },
       "end: start-up error, Cannot load DOOR.SYS (/bbs/node3/DOOR.SYS), exit code 0", 0},
      {"broken off", [] {}, [] { ProgramEnd(ExitBrokenOff); }, "end: broken off, exit code 1", 1},
  };
  for (const EndCase& c : cases) {
    SCOPED_TRACE(c.name);
    OpenSupervisedDoor();
    Fake.hangUpWhenScriptEnds = false;
    Session.LogFile = "door.log";
    std::remove((dir.path + "/door.log").c_str());
    c.prepare();
    EXPECT_EQ(ProgramRun([&] {
                DoorLogInstallEnd();
                c.body();
              }),
              c.code);
    const std::vector<std::string> events = Events(dir);
    ASSERT_EQ(events.size(), 1u);
    // A run-time error's report may name the file too; its number and meaning lead.
    EXPECT_EQ(events[0].substr(0, c.end.size()), c.end);
    EXPECT_EQ(events[0].substr(events[0].size() - 13), ", exit code " + std::to_string(c.code));
  }
  std::signal(SIGHUP, SIG_DFL);
  std::signal(SIGTERM, SIG_DFL);
  std::signal(SIGINT, SIG_DFL);
}

TEST_F(DoorLogTest, TheFirstReasonStays) {
  DoorLogEnd(DoorEndReason::TimeLimit);
  DoorLogEnd(DoorEndReason::CarrierLost);
  EXPECT_EQ(DoorEndText(), "time limit");
}

TEST_F(DoorLogTest, AStartUpErrorNamesTheLineOfTheControlFile) {
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    const char* log;
    std::string end;
  } cases[] = {
      {"a bad line above the LOGFILE line", {"QUIET", "  BbsType   Mystic  ", "LOGFILE door.log"}, "door.log",
       "end: start-up error, Invalid parameter (TMBLR.CTL line 2: BbsType   Mystic), exit code 0"},
      {"an earlier LOGFILE line is in force",
       {"LOGFILE early.log", "; remark", "", "INACTIVITY -5", "LOGFILE late.log"}, "early.log",
       "end: start-up error, Invalid parameter (TMBLR.CTL line 4: INACTIVITY -5), exit code 0"},
      {"a bad LOGFILE line", {"LOGFILE door.log", "STATUS ON", "LOGFILE"}, "door.log",
       "end: start-up error, Invalid parameter (TMBLR.CTL line 3: LOGFILE), exit code 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HingewayResetForTest();
    for (const char* name : {"door.log", "early.log", "late.log"}) std::remove((dir.path + "/" + name).c_str());
    dir.write("TMBLR.CTL", DosLines(c.lines));
    EXPECT_EQ(ProgramRun([] { DoorStart("TMBLR.CTL"); }), 0);
    EXPECT_EQ(Events(dir, c.log), std::vector<std::string>{c.end});
    EXPECT_FALSE(dir.exists("late.log"));
    // The sysop's screen says what it always said.
    EXPECT_NE(Fake.localOutput.find("\a\aERROR: Invalid parameter\r\n\a\a"), std::string::npos);
  }
}

TEST_F(DoorLogTest, AStartUpErrorNamesTheDropFileAndWhereItWasLookedFor) {
  struct Case {
    const char* bbsType;
    std::vector<std::string> args;
    std::string end;
  } cases[] = {
      // Where it was looked for, as a path on this machine: the directory as
      // it is spelled on disk, the name as the kit looks for it.
      // A directory not found is named in the letters it was given.
      {"DOORSYS", {"/Pnode3"}, "end: start-up error, Cannot load DOOR.SYS (" + dir.path + "/node3/DOOR.SYS), exit code 0"},
      {"DOORSYS", {"/P" + dir.path + "/Nodes/Node3"},
       "end: start-up error, Cannot load DOOR.SYS (" + dir.path + "/nodes/Node3/DOOR.SYS), exit code 0"},
      {"QUICK", {"/N3"}, "end: start-up error, Can't open DORINFO3.DEF (" + dir.path + "/DORINFO3.DEF), exit code 0"},
  };
  dir.write("nodes/README", "");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bbsType);
    EXPECT_EQ(StartDoor({std::string("BBSTYPE ") + c.bbsType}, c.args), std::vector<std::string>{c.end});
  }
}

TEST_F(DoorLogTest, TheStartLineNamesCallerDropFileLineAndMinutes) {
  struct Case {
    const char* name;
    std::vector<std::string> control;
    std::vector<std::string> args;
    const char* dropName;
    std::vector<std::string> drop;
    std::string start;
  } cases[] = {
      {"the sysop's logon", {"BBSTYPE SYSOP", "SYSOPFIRST Alder", "SYSOPLAST Finch"}, {}, "", {},
       "start: ALDER FINCH, sysop logon, local, 120 min left"},
      {"DOOR.SYS on COM2", {"BBSTYPE DOORSYS"}, {"/Pnodes"}, "nodes/DOOR.SYS", DoorSysFixture,
       "start: JOHN VANDYKE, " + dir.path + "/nodes/DOOR.SYS, COM2 2400 bps, 45 min left"},
      {"DORINFO of node 2", {"BBSTYPE RBBS", "MAXTIME 30"}, {"/N2"}, "DORINFO2.DEF", DorinfoFixture,
       "start: JOHN VAN DYKE, " + dir.path + "/DORINFO2.DEF, COM2 2400 bps, 30 min left"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.drop.empty()) dir.write(c.dropName, DosLines(c.drop));
    EXPECT_EQ(StartDoor(c.control, c.args, DoorLogStart),
              (std::vector<std::string>{c.start, "end: normal, exit code 0"}));
  }
}

}  // namespace

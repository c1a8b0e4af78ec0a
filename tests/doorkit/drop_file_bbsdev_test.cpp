// BBSDEV.DRP: the hosts' files read whole, every line's good and bad values
// (each refusal naming its line), the file's shape, where it is found, and
// what it tells the decision of where the caller is.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "doorkit/door_start.h"
#include "doorkit/drop_files.h"
#include "doorkit/session.h"
#include "tests/doorkit/drop_file_support.h"

namespace {

// A test puts a drop file into dir, runs ReadDropFile over it and then looks at what the read left
// in the global Session and in LocalOutput. Session outlives a test, so it is reset before a read;
// a fresh fixture object alone would not clear it.
class DropFileBbsdev : public ::testing::Test {
 protected:
  // The environment belongs to the whole process and BBSDEV_DRP is preferred to the drop
  // directory, so a value from the shell or from another test would lead the reader away from the
  // file in dir.
  void SetUp() override { unsetenv("BBSDEV_DRP"); }
  void TearDown() override { unsetenv("BBSDEV_DRP"); }
  // Reads bytes as BBSDEV.DRP (in the drop-file directory unless a name is given).
  int ReadText(const std::string& text, const std::string& name = "BBSDEV.DRP") {
    HingewayResetForTest();  // 2026-12-16 10:00:00, the fake clock's zone UTC
    SetControlDefaultsForTest();
    Session.BbsKind = BbsType::Bbsdev;
    dir.write(name, text);
    CaptureLocalOutput();
    return RunProgram(ReadDropFile);
  }
  int Read(const std::vector<std::string>& lines, const char* end = "\r\n") { return ReadText(DosLines(lines, end)); }
  // A refused file still makes RunProgram return 0, as the tables below expect for good and bad
  // rows alike, so the end reason is what tells the two apart.
  bool Refused() const { return Session.EndReason == DoorEndReason::StartupError; }
  TempDir dir;
};

// Three whole files stand for three kinds of host: a socket caller, a caller on standard input and
// output, and a web board. Each row pairs a fixture's lines with a check that captures nothing and
// reads the global Session, so it has to run right after that row's read, before the next one
// resets the values.
TEST_F(DropFileBbsdev, TheHostsFiles) {
  const struct {
    const char* host;
    const std::vector<std::string>* lines;
    std::function<void()> check;
  } hosts[] = {
      {"the format's socket example, as by Synchronet 3.21", &BbsdevSynchronetSocket,
       [] {
         EXPECT_EQ(Session.HostComm, StatedComm::Handle);
         EXPECT_FALSE(Session.LocalMode);
         EXPECT_EQ(Session.PortNumber, 1);
         EXPECT_EQ(Session.InheritedHandle, 7);
         EXPECT_EQ(Session.InheritedCommType, 2);
         EXPECT_EQ(Session.HostDisplay, 1);
         // The alias is used twice: split at its first space and upper-cased into first and last
         // name, and as written in UserAlias. The sysop's name further down is split the same way
         // but keeps its letter case.
         EXPECT_EQ(Session.UserFirstName, "JANE");
         EXPECT_EQ(Session.UserLastName, "PUBLIC");
         EXPECT_EQ(Session.UserAlias, "Jane Public");
         EXPECT_EQ(Session.UserKey, "1");
         EXPECT_EQ(Session.CallerColumns, 80);
         EXPECT_EQ(Session.CallerRows, 24);
         EXPECT_TRUE(Session.AnsiEnabled);
         EXPECT_EQ(Session.CtermVersion, "1.319");
         EXPECT_EQ(Session.TimeLeft, 45);
         EXPECT_EQ(Session.CallerCharset, "IBM437");
         EXPECT_EQ(Session.Language, "en-US");
         EXPECT_EQ(Session.BbsSoftware, "Synchronet 3.21a");
         EXPECT_EQ(Session.BbsName, "The Tumblerock BBS");
         EXPECT_EQ(Session.SysopFirstName, "Alder");
         EXPECT_EQ(Session.SysopLastName, "Finch");
         EXPECT_EQ(Session.AccessLevel, 50);
         EXPECT_EQ(Session.NodeNumber, 2);
         // None of the format's 19 lines carries a line speed or a record number, so these come
         // out as 0 and -1. The user key is text: even a key of "1" is not taken for record number
         // 1.
         EXPECT_EQ(Session.BaudRate, 0u);
         EXPECT_EQ(Session.UserRecordNumber, -1);
       }},
      {"ENiGMA's stdio file", &BbsdevEnigmaStdio,
       [] {
         EXPECT_EQ(Session.HostComm, StatedComm::Stdio);
         EXPECT_FALSE(Session.LocalMode);
         // No descriptor is handed over with stdio, and 0 is a valid descriptor, so -1 marks its
         // absence.
         EXPECT_EQ(Session.InheritedHandle, -1);
         EXPECT_EQ(Session.HostDisplay, 0);  // says nothing beside a caller on standard input and output
         EXPECT_EQ(Session.UserFirstName, "JANE");
         EXPECT_EQ(Session.UserLastName, "");
         EXPECT_EQ(Session.CallerColumns, 132);
         EXPECT_EQ(Session.CallerRows, 50);
         EXPECT_EQ(Session.CtermVersion, "");
         EXPECT_EQ(Session.TimeLeft, 30);  // 11:30 at +01:00 is 10:30 UTC
         EXPECT_EQ(Session.CallerCharset, "UTF-8");
         EXPECT_EQ(Session.BbsSoftware, "ENiGMA\xAB 0.3.0");  // the half in CP437
         EXPECT_EQ(Session.BbsName, "Xibalba");
         EXPECT_EQ(Session.NodeNumber, 3);
       }},
      {"a PHP web BBS", &BbsdevPhpWeb,
       [] {
         EXPECT_EQ(Session.InheritedHandle, 4);
         EXPECT_EQ(Session.HostDisplay, 2);
         EXPECT_EQ(Session.UserFirstName, "J\x94RG");  // CP437, upper case within a to z only
         EXPECT_EQ(Session.UserLastName, "M\x81LLER");
         EXPECT_EQ(Session.UserAlias, "J\x94rg M\x81ller");
         EXPECT_EQ(Session.UserKey, "3f2b8c1e-9a4d-4e0b-8c52-7d1e5f0a9b21");
         EXPECT_EQ(Session.TimeLeft, 999);  // no limit from the host: MAXTIME
         EXPECT_EQ(Session.CallerCharset, "windows-1252");
         EXPECT_EQ(Session.Language, "de-DE");
         EXPECT_EQ(Session.SysopFirstName, "J\x94rg");
         EXPECT_EQ(Session.AccessLevel, 255);  // sysop: the highest level the kit knows
         EXPECT_EQ(Session.NodeNumber, 12);
       }},
  };
  for (const auto& h : hosts) {
    // The same lines are read once with CR LF and once with LF, six reads in all, and must give
    // the same values, so the CR before an LF may not end up in a text field such as the alias.
    for (const char* end : {"\r\n", "\n"}) {
      SCOPED_TRACE(std::string(h.host) + (end[0] == '\r' ? ", CR LF" : ", LF"));
      EXPECT_EQ(Read(*h.lines, end), 0);
      EXPECT_FALSE(Refused()) << LocalOutput;
      // Equality, not a search: a file that is taken says nothing beyond the opening message, so
      // an added warning would fail here.
      EXPECT_EQ(LocalOutput, "Opening \"BBSDEV.DRP\".\r\n");
      h.check();
    }
  }
}

// One line of the socket example replaced: taken (and what it gives), or
// refused with the words expected after "BBSDEV.DRP line N: ".
struct LineCase {
  // Counted from 1, as in the refusal text; the same number picks the line to replace and the
  // "line N" expected in the message.
  size_t line;
  std::string text;
  std::string refusal;  // empty: taken
  // Runs only for a line that is taken. The default does nothing, for rows where being accepted is
  // the whole point, such as format 1.10.
  std::function<void()> check = [] {};
};

TEST_F(DropFileBbsdev, EveryLineGoodAndBad) {
  const LineCase cases[] = {
      // 1: the format version
      {1, "1.0", ""},
      {1, "1.1", ""},
      {1, "1.10", ""},
      {1, "2.0", "format 2.0, this door reads 1.x"},
      {1, "1", "format 1, this door reads 1.x"},
      {1, "v1.0", "format v1.0, this door reads 1.x"},
      {1, "", "format missing, this door reads 1.x"},
      {1, "\xEF\xBB\xBF" "1.0", "a byte-order mark"},
      // 2: where the caller is
      {2, "SOCKET", "", [] { EXPECT_EQ(Session.HostComm, StatedComm::Handle); }},
      {2, "serial", "", [] { EXPECT_EQ(Session.InheritedCommType, 1); }},
      {2, "fossil", "communications type FOSSIL is not available on Linux"},
      {2, "uart", "communications type UART is not available on Linux"},
      {2, "winserial", "communications type WINSERIAL is not available on Linux"},
      {2, "telnet", "communications type \"telnet\" is none of local, stdio, socket and serial"},
      {2, "", "communications type \"\" is none of"},
      // 3: the descriptor of a socket or serial line
      {3, "0", "", [] { EXPECT_EQ(Session.InheritedHandle, 0); }},
      {3, "1048576", "", [] { EXPECT_EQ(Session.InheritedHandle, 1048576); }},
      {3, "", "no descriptor number for socket"},
      {3, "-1", "descriptor \"-1\" is not a number from 0 to 1048576"},
      {3, "1048577", "descriptor \"1048577\" is not a number"},
      {3, "7 ", "descriptor \"7 \" is not a number"},
      // 4: the alias
      {4, "Zed", "", [] { EXPECT_EQ(Session.UserFirstName, "ZED"); EXPECT_EQ(Session.UserLastName, ""); }},
      {4, "John van Dyke", "", [] { EXPECT_EQ(Session.UserLastName, "VAN DYKE"); }},
      {4, "Jos\xC3\xA9", "", [] { EXPECT_EQ(Session.UserFirstName, "JOS\x82"); }},
      {4, "\xE2\x98\xBA Ann", "", [] { EXPECT_EQ(Session.UserFirstName, "?"); }},  // no control code from a picture
      {4, "", "no alias"},
      {4, " Jane", "blanks around the alias \" Jane\""},
      {4, "Jane ", "blanks around the alias"},
      {4, "Jane\tPublic", "a control character"},
      {4, "Jane\xC2\x9B" "2J", "a control character"},  // C1 CSI
      // 5: the user key
      {5, "9f1c", "", [] { EXPECT_EQ(Session.UserKey, "9f1c"); }},
      {5, "", "no user key"},
      // 6 and 7: the screen
      {6, "132", "", [] { EXPECT_EQ(Session.CallerColumns, 132); }},
      {6, "0", "screen width \"0\" is not a number from 1 to 999"},
      {6, "1000", "screen width \"1000\" is not a number from 1 to 999"},
      {6, "80x", "screen width \"80x\""},
      {6, "", "screen width \"\""},
      {7, "50", "", [] { EXPECT_EQ(Session.CallerRows, 50); }},
      {7, "0", "screen height \"0\" is not a number from 1 to 999"},
      {7, "-24", "screen height \"-24\""},
      // 8 and 9: ANSI and RIP
      {8, "n", "", [] { EXPECT_FALSE(Session.AnsiEnabled); EXPECT_EQ(Session.GraphicsLevel, 1); }},
      {8, "yes", "ANSI \"yes\" is neither Y nor N"},
      {8, "", "ANSI \"\" is neither Y nor N"},
      {9, "Y", "", [] { EXPECT_TRUE(Session.AnsiEnabled); }},
      {9, "1", "RIP \"1\" is neither Y nor N"},
      // 10: the CTerm version
      {10, "", "", [] { EXPECT_EQ(Session.CtermVersion, ""); }},
      {10, "1316", "", [] { EXPECT_EQ(Session.CtermVersion, "1316"); }},
      {10, "v1.3", "CTerm version \"v1.3\" is not a version number"},
      {10, "1..3", "CTerm version \"1..3\""},
      // 11: the logoff time
      {11, "", "", [] { EXPECT_EQ(Session.TimeLeft, 999); }},
      {11, "2026-12-16T10:30:59.999z", "", [] { EXPECT_EQ(Session.TimeLeft, 30); }},
      {11, "2026-12-16t11:00:00-01:00", "", [] { EXPECT_EQ(Session.TimeLeft, 120); }},
      {11, "2026-12-16T12:00:00+02:00", "", [] { EXPECT_EQ(Session.TimeLeft, 0); }},  // now: no time left
      {11, "2026-12-15T10:00:00Z", "", [] { EXPECT_EQ(Session.TimeLeft, 0); }},
      {11, "2027-12-16T10:00:00Z", "", [] { EXPECT_EQ(Session.TimeLeft, 999); }},  // MAXTIME caps it
      {11, "2026-12-31T23:59:60Z", "", [] { EXPECT_EQ(Session.TimeLeft, 999); }},  // a leap second
      {11, "2026-12-16 10:45:00Z", "logoff time \"2026-12-16 10:45:00Z\" is not an RFC 3339 time"},
      {11, "2026-12-16T10:45:00", "logoff time \"2026-12-16T10:45:00\" is not an RFC 3339 time"},
      {11, "2026-02-29T10:00:00Z", "logoff time \"2026-02-29T10:00:00Z\" is not an RFC 3339 time"},
      {11, "2026-12-16T24:00:00Z", "logoff time \"2026-12-16T24:00:00Z\" is not an RFC 3339 time"},
      {11, "2026-12-16T10:45:00+2:00", "logoff time \"2026-12-16T10:45:00+2:00\" is not an RFC 3339 time"},
      {11, "2026-12-16T10:45:00.Z", "logoff time \"2026-12-16T10:45:00.Z\" is not an RFC 3339 time"},
      {11, "tomorrow", "logoff time \"tomorrow\""},
      // 12: the character set
      {12, "UTF-8", "", [] { EXPECT_EQ(Session.CallerCharset, "UTF-8"); }},
      {12, "us-ascii", "", [] { EXPECT_EQ(Session.CallerCharset, "us-ascii"); }},
      {12, "IBM850", ""},
      {12, "ISO-8859-1", ""},
      {12, "windows-1252", ""},
      {12, "", "no character set"},
      {12, "KLINGON-8", "character set \"KLINGON-8\": not a character set this system knows"},
      {12, "UTF-16", "character set \"UTF-16\": does not carry ASCII as it is"},
      {12, "ISO-8859-1//TRANSLIT", "character set \"ISO-8859-1//TRANSLIT\": not a character set name"},
      // 13: the language
      {13, "", "", [] { EXPECT_EQ(Session.Language, ""); }},
      {13, "pt-BR", "", [] { EXPECT_EQ(Session.Language, "pt-BR"); }},
      {13, "x-klingon", ""},
      {13, "en_US", "language \"en_US\" is not a BCP 47 tag"},
      {13, "e", "language \"e\" is not a BCP 47 tag"},
      {13, "en-", "language \"en-\""},
      // 14 to 16: the BBS software, the board, the sysop
      {14, "", "", [] { EXPECT_EQ(Session.BbsSoftware, ""); }},
      {15, "", "", [] { EXPECT_EQ(Session.BbsName, "The Not-Yet-Named bbs"); }},  // the control file's stays
      {15, "Caf\xC3\xA9 \xE2\x82\xAC", "", [] { EXPECT_EQ(Session.BbsName, "Caf\x82 ?"); }},
      {16, "", "", [] { EXPECT_EQ(Session.SysopFirstName, "Alder"); }},
      {16, "Mary Jo Ames", "",
       [] {
         EXPECT_EQ(Session.SysopFirstName, "Mary");
         EXPECT_EQ(Session.SysopLastName, "Jo Ames");
       }},
      {16, "Alder\x7f", "a control character"},
      // 17: the access level
      {17, "0", "", [] { EXPECT_EQ(Session.AccessLevel, 0); }},
      {17, "65535", "", [] { EXPECT_EQ(Session.AccessLevel, 65535); }},
      {17, "CoSysop", "", [] { EXPECT_EQ(Session.AccessLevel, 255); }},
      {17, "-1", "access level \"-1\" is neither a number from 0 to 65535 nor sysop or cosysop"},
      {17, "65536", "access level \"65536\""},
      {17, "admin", "access level \"admin\""},
      {17, "", "access level \"\""},
      // 18: the node
      {18, "255", "", [] { EXPECT_EQ(Session.NodeNumber, 255); }},
      {18, "0", "node \"0\" is not a number from 1 to 255"},
      {18, "256", "node \"256\" is not a number from 1 to 255"},
      {18, "", "node \"\""},
      // 19: an operator-side display
      {19, "N", "", [] { EXPECT_EQ(Session.HostDisplay, 2); }},
      {19, "", "operator-side display \"\" is neither Y nor N"},
      {19, "maybe", "operator-side display \"maybe\""},
      // Any line: too long, not UTF-8
      {14, std::string(255, 'x'), ""},
      {14, std::string(256, 'x'), "longer than 255 bytes"},
      {15, "\xFF", "not UTF-8"},
      {15, "\xC0\xAF", "not UTF-8"},          // an overlong "/"
      {15, "\xE0\x80\x9B", "not UTF-8"},      // an overlong ESC
      {15, "\xED\xA0\x80", "not UTF-8"},      // a surrogate
      {15, "\xF4\x90\x80\x80", "not UTF-8"},  // past U+10FFFF
      {15, "\xC3", "not UTF-8"},              // cut short
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE("line " + std::to_string(c.line) + ": " + c.text.substr(0, 40));
    // Only one line differs from a file known to be taken, so a refusal can be put down to that
    // line. The length limit counts bytes: 255 pass and 256 do not.
    EXPECT_EQ(Read(WithLine(BbsdevSynchronetSocket, c.line, c.text)), 0);
    if (c.refusal.empty()) {
      EXPECT_FALSE(Refused()) << LocalOutput;
      c.check();
    } else {
      EXPECT_TRUE(Refused());
      const std::string said = "ERROR: BBSDEV.DRP line " + std::to_string(c.line) + ": " + c.refusal;
      // A search, because a row may give just the beginning of the reason: the one for an empty
      // communications type stops before the list of types. The part with the line number is
      // matched in full.
      EXPECT_NE(LocalOutput.find(said), std::string::npos) << LocalOutput;
      // The door log's end line names the file where it was found.
      EXPECT_NE(Session.EndDetail.find("(" + dir.path + "/BBSDEV.DRP)"), std::string::npos) << Session.EndDetail;
    }
  }
}

TEST_F(DropFileBbsdev, LinesThatDependOnTheCommunicationsType) {
  const struct {
    const char* comm;
    const char* parameter;
    std::string refusal;
    StatedComm stated;
  } cases[] = {
      {"local", "", "", StatedComm::Local},
      {"stdio", "", "", StatedComm::Stdio},
      {"local", "0", "line 3: a parameter \"0\" for local, which takes none", StatedComm::None},
      {"stdio", "5", "line 3: a parameter \"5\" for stdio, which takes none", StatedComm::None},
      {"serial", "", "line 3: no descriptor number for serial", StatedComm::None},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.comm) + " " + c.parameter);
    EXPECT_EQ(Read(WithLine(WithLine(BbsdevSynchronetSocket, 2, c.comm), 3, c.parameter)), 0);
    if (c.refusal.empty()) {
      EXPECT_FALSE(Refused()) << LocalOutput;
      EXPECT_EQ(Session.HostComm, c.stated);
      EXPECT_EQ(Session.LocalMode, c.stated == StatedComm::Local);
      EXPECT_EQ(Session.PortNumber, c.stated == StatedComm::Local ? 0 : 1);
      EXPECT_EQ(Session.InheritedHandle, -1);
      EXPECT_EQ(Session.HostDisplay, 0);  // line 19 speaks only beside a handed-over line
    } else {
      EXPECT_NE(LocalOutput.find("ERROR: BBSDEV.DRP " + c.refusal), std::string::npos) << LocalOutput;
    }
  }
}

TEST_F(DropFileBbsdev, TheFilesShape) {
  std::vector<std::string> eleven = BbsdevSynchronetSocket;
  eleven.resize(11);
  std::vector<std::string> twenty = BbsdevSynchronetSocket;
  twenty.push_back("extra");
  const std::string whole = DosLines(BbsdevSynchronetSocket);
  const struct {
    const char* name;
    std::string text;
    std::string refusal;  // empty: taken
  } cases[] = {
      {"the last line without its line end", whole.substr(0, whole.size() - 2), ""},
      {"CR LF and LF mixed", DosLines(std::vector<std::string>(BbsdevSynchronetSocket.begin(),
                                                               BbsdevSynchronetSocket.begin() + 5)) +
                                 UnixLines(std::vector<std::string>(BbsdevSynchronetSocket.begin() + 5,
                                                                    BbsdevSynchronetSocket.end())),
       ""},
      {"empty", "", "line 1: missing: the file is empty"},
      {"eleven lines", DosLines(eleven), "line 12: missing: the file ends after line 11"},
      {"twenty lines", DosLines(twenty), "line 20: more than the format's 19 lines"},
      {"an empty line after the last", whole + "\r\n", "line 20: more than the format's 19 lines"},
      {"CR alone ends no line", DosLines(BbsdevSynchronetSocket, "\r"), "line 1: a control character"},
      {"a Ctrl-Z at the end", whole + "\x1a", "line 20: more than the format's 19 lines"},
      {"a NUL in a line", DosLines(WithLine(BbsdevSynchronetSocket, 5, std::string("1\0" "2", 3))),
       "line 5: a control character"},
      {"one long line and nothing else", std::string(100000, 'x'), "line 1: longer than 255 bytes"},
      {"thousands of short lines", std::string(100000, '\n'), "line 1: format missing"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ReadText(c.text), 0);
    if (c.refusal.empty()) {
      EXPECT_FALSE(Refused()) << LocalOutput;
      EXPECT_EQ(Session.UserFirstName, "JANE");
    } else {
      EXPECT_NE(LocalOutput.find("ERROR: BBSDEV.DRP " + c.refusal), std::string::npos) << LocalOutput;
    }
  }
}

TEST_F(DropFileBbsdev, FoundThroughItsVariableFirstThenInTheDropDirectoryInAnyCase) {
  // In the drop-file directory (/P), in any letter case.
  HingewayResetForTest();
  // Set up by hand, not through ReadText, which would write its file straight into dir and reset
  // Session again before the later reads. DropPath is relative here and is resolved inside dir.
  SetControlDefaultsForTest();
  Session.BbsKind = BbsType::Bbsdev;
  Session.DropPath = "node2/";
  dir.write("node2/bbsdev.drp", DosLines(BbsdevSynchronetSocket));
  CaptureLocalOutput();
  EXPECT_EQ(RunProgram(ReadDropFile), 0);
  EXPECT_FALSE(Refused()) << LocalOutput;
  // The path gives the name as it is spelled on disk, in lower case, not the format's BBSDEV.DRP.
  EXPECT_EQ(DropFileRealPath(), dir.path + "/node2/bbsdev.drp");

  // BBSDEV_DRP wins over the directory.
  dir.write("elsewhere/drop.file", DosLines(WithLine(BbsdevSynchronetSocket, 4, "Zed Named")));
  // The file in node2 is still there and DropPath still points to it, so the name ZED can only
  // have come through the variable. The variable names a whole file, which may be called something
  // else; the 1 lets setenv replace an earlier value.
  setenv("BBSDEV_DRP", (dir.path + "/elsewhere/drop.file").c_str(), 1);
  EXPECT_EQ(RunProgram(ReadDropFile), 0);
  EXPECT_EQ(Session.UserFirstName, "ZED");
  EXPECT_EQ(DropFileRealPath(), dir.path + "/elsewhere/drop.file");

  const struct {
    const char* name;
    std::string variable;
    std::string refusal;
  } cases[] = {
      {"a file the variable names that is not there", dir.path + "/gone.drp",
       "ERROR: Cannot load BBSDEV.DRP: " + dir.path + "/gone.drp: no such file"},
      {"a relative path", "elsewhere/drop.file",
       "ERROR: Cannot load BBSDEV.DRP: BBSDEV_DRP=elsewhere/drop.file is not an absolute path"},
      {"a directory", dir.path + "/elsewhere",
       "ERROR: Cannot load BBSDEV.DRP: " + dir.path + "/elsewhere is not a regular file"},
  };
  // A variable that is set but of no use is an error, not a reason to look further: node2 still
  // holds a good file, yet these rows expect a refusal. The relative path is refused for its form,
  // although a file of that name does exist under dir.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    setenv("BBSDEV_DRP", c.variable.c_str(), 1);
    CaptureLocalOutput();
    EXPECT_EQ(RunProgram(ReadDropFile), 0);
    EXPECT_TRUE(Refused());
    EXPECT_NE(LocalOutput.find(c.refusal), std::string::npos) << LocalOutput;
  }
  // With the variable gone the drop directory counts again. Nothing was written to node3, so there
  // is no spelling on disk to report and the message gives the upper-case name.
  unsetenv("BBSDEV_DRP");
  Session.DropPath = "node3/";
  CaptureLocalOutput();
  EXPECT_EQ(RunProgram(ReadDropFile), 0);
  EXPECT_NE(LocalOutput.find("ERROR: Cannot load BBSDEV.DRP: " + dir.path + "/node3/BBSDEV.DRP: no such file"),
            std::string::npos)
      << LocalOutput;
}

TEST_F(DropFileBbsdev, AFifoIsRefusedAndNeverWaitedOn) {
  HingewayResetForTest();
  SetControlDefaultsForTest();
  Session.BbsKind = BbsType::Bbsdev;
  // An ASSERT, because without the FIFO the read would end in the no-such-file message and the
  // test would say nothing about FIFOs.
  ASSERT_EQ(mkfifo((dir.path + "/BBSDEV.DRP").c_str(), 0600), 0);
  CaptureLocalOutput();
  // Nobody ever writes to it: a blocking open would hold the test here.
  EXPECT_EQ(RunProgram(ReadDropFile), 0);
  EXPECT_NE(LocalOutput.find("ERROR: Cannot load BBSDEV.DRP: " + dir.path + "/BBSDEV.DRP is not a regular file"),
            std::string::npos)
      << LocalOutput;
}

// The result of the read is looked at one step later, as the request that DropFileCallerRequest
// builds without arguments. The operator's display is passed on only beside a handed-over
// descriptor: socket with Y gives Present and with N Absent, while local with Y and stdio with
// either answer give Unstated. Descriptor 0 on a serial line is a real handle, and -1 stands for
// none.
TEST_F(DropFileBbsdev, WhatItTellsTheDecisionOfWhereTheCallerIs) {
  const struct {
    const char* comm;
    const char* parameter;
    const char* display;
    DropLine line;
    long handle;
    StatedDisplay stated;
  } cases[] = {
      {"local", "", "Y", DropLine::StatedLocal, -1, StatedDisplay::Unstated},
      {"stdio", "", "Y", DropLine::StatedStdio, -1, StatedDisplay::Unstated},
      {"stdio", "", "N", DropLine::StatedStdio, -1, StatedDisplay::Unstated},
      {"socket", "7", "Y", DropLine::Remote, 7, StatedDisplay::Present},
      {"socket", "7", "N", DropLine::Remote, 7, StatedDisplay::Absent},
      {"serial", "0", "N", DropLine::Remote, 0, StatedDisplay::Absent},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.comm) + " " + c.parameter + " " + c.display);
    EXPECT_EQ(Read(WithLine(WithLine(WithLine(BbsdevSynchronetSocket, 2, c.comm), 3, c.parameter), 19, c.display)), 0);
    // ASSERT ends the test at the first refused file, since a request built after a failed read
    // would say nothing about the row.
    ASSERT_FALSE(Refused()) << LocalOutput;
    const CallerRequest request = DropFileCallerRequest();
    EXPECT_FALSE(request.sysopAtKeyboard);
    EXPECT_EQ(request.line, c.line);
    EXPECT_EQ(request.handle, c.handle);
    EXPECT_EQ(request.display, c.stated);
    EXPECT_EQ(request.dropFile, "BBSDEV.DRP");
  }
}

}  // namespace

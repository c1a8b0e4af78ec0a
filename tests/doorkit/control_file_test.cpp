/*
 * Checks how the text of a control file becomes settings in Session, from the small parsers for
 * numbers, words and remarks up to whole loads. The load tests write TMBLR.CTL into a temporary
 * directory, run LoadControlFile as a program and then look at Session, the captured local output,
 * the bells and the fake clock. A load stores the defaults, applies the lines in order and lets
 * the command line have the last word on the BBS type. Session and Fake are shared by the tests,
 * so they are reset wherever earlier values would blur a result.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "doorkit/control_file.h"
#include "doorkit/session.h"
#include "tests/doorkit/drop_file_support.h"
#include "tests/support/as_nobody.h"

namespace {

struct NumberCase {
  const char* word;
  int32_t expected;
};

// Leading spaces, one sign and a $ for hexadecimal are accepted, and anything else that is not a
// digit makes the whole result 0, a trailing space included. Decimal values outside 32 bits also
// give 0, but hexadecimal may fill all 32 bits, so $FFFFFFFF reads as -1 and $100000000 as 0.
TEST(ControlFileNumber, FollowsTheNumberRule) {
  const NumberCase cases[] = {
      {"", 0},          {"0", 0},          {"42", 42},       {"   42", 42},       {"42 ", 0},
      {"+7", 7},        {"-7", -7},        {"$220", 544},    {"$ff", 255},       {"$FF", 255},
      {"-$10", -16},    {"12a", 0},        {"$", 0},         {"-", 0},           {"+", 0},
      {"2147483647", 2147483647},          {"2147483648", 0}, {"-2147483648", INT32_MIN},
      {"-2147483649", 0},                  {"$FFFFFFFF", -1}, {"$100000000", 0},
      {"99999999999999999999999", 0},      {"\t5", 0},       {"1 2", 0},         {"$ 1", 0},
      {"0x10", 0},      {"$G", 0},         {"--1", 0},       {"007", 7},         {"300", 300},
  };
  for (const NumberCase& c : cases) EXPECT_EQ(ParseNumber(c.word), c.expected) << '"' << c.word << '"';
  // The trimmed form differs in dropping trailing spaces first. A tab is not a space here, so
  // "45\t" is still no number.
  EXPECT_EQ(ParseTrimmedNumber("45   "), 45);
  EXPECT_EQ(ParseTrimmedNumber("  45 "), 45);
  EXPECT_EQ(ParseTrimmedNumber("45\t"), 0);
}

struct WordCase {
  const char* line;
  int n;
  const char* expected;
};

// A run of spaces counts as one separator and a tab as part of the word. Upper-casing touches a to
// z alone, so the byte \xe9 stays as it is, and a word past the end of the line is empty.
TEST(ControlFileLine, WordsAreSpaceSeparatedAndUpperCased) {
  const WordCase cases[] = {
      {"BbsType pcb14", 1, "BBSTYPE"},  {"BbsType pcb14", 2, "PCB14"},   {"BbsType pcb14", 3, ""},
      {"  a   b   c  d", 1, "A"},       {"  a   b   c  d", 2, "B"},      {"  a   b   c  d", 3, "C"},
      {"MAXTIME\t60", 1, "MAXTIME\t60"}, {"MAXTIME\t60", 2, ""},          {"", 1, ""},
      {"    ", 2, ""},                  {"x \xe9t\xe9 y", 2, "\xe9T\xe9"}, {"one", 2, ""},
  };
  for (const WordCase& c : cases)
    EXPECT_EQ(ControlLineWord(c.line, c.n), c.expected) << '"' << c.line << "\" word " << c.n;
}

// The rest starts at the second word and is trimmed at both ends. In the tab case "KEY\tvalue" is
// one word, which leaves just "rest".
TEST(ControlFileLine, RestKeepsInnerSpacesAndCase) {
  const std::pair<const char*, const char*> cases[] = {
      {"BBSNAME   The  Vault  ", "The  Vault"},
      {"  SysopFirst Mary Ann", "Mary Ann"},
      {"BBSNAME", ""},
      {"BBSNAME     ", ""},
      {"  ", ""},
      {"KEY\tvalue rest", "rest"},
  };
  for (const auto& [line, rest] : cases) EXPECT_EQ(ControlLineRest(line), rest) << '"' << line << '"';
}

TEST(ControlFileLine, WordCountIgnoresRemarksAndBlankLines) {
  // A semicolon in either of the first two positions makes the line a remark, whatever stands
  // before it: "x;" counts 0 words, but "  ;x" has it in third place and counts 1. Counting stops
  // at three, so five words also give 3.
  const std::pair<const char*, int> cases[] = {
      {"", 0},      {"      ", 0},    {";remark", 0},   {" ;remark", 0},  {"  ;x", 1},
      {"QUIET", 1}, {"A B", 2},       {"A B C D E", 3}, {"A\tB", 1},      {";", 0},
      {" ;", 0},    {"x;", 0},
  };
  for (const auto& [line, count] : cases) EXPECT_EQ(ControlLineWordCount(line), count) << '"' << line << '"';
}

// Loads a control file written as the given lines, with the given line end.
int Load(const TempDir& dir, const std::vector<std::string>& lines, const char* end = "\r\n") {
  dir.write("TMBLR.CTL", DosLines(lines, end));
  // The returned exit code is 0 even when a startup error ended the load, so callers must look at
  // Session or LocalOutput to tell the two apart.
  return RunProgram([] { LoadControlFile("TMBLR.CTL"); });
}

class ControlFileLoad : public ::testing::Test {
 protected:
  void SetUp() override {
    HingewayResetForTest();
    // ExpectDefaults looks for node 1, which is this value, as the control file has no keyword for
    // the node.
    Session.NodeNumber = 1;
    CaptureLocalOutput();
  }
  TempDir dir;
};

// The settings of a load that changes nothing. They hold for a fixture fresh from SetUp, with no
// switches on the command line.
void ExpectDefaults() {
  EXPECT_FALSE(Session.QuietLocal);
  EXPECT_EQ(Session.PortNumber, 1);
  EXPECT_TRUE(Session.LocalColour);
  EXPECT_EQ(Session.SysopFirstName, "ALDER");
  EXPECT_EQ(Session.SysopLastName, "FINCH");
  EXPECT_EQ(Session.BbsName, "The Not-Yet-Named bbs");
  EXPECT_EQ(Session.BbsKind, BbsType::Local);
  EXPECT_TRUE(Session.StatusLineOn);
  EXPECT_EQ(Session.MaxTime, 999);
  EXPECT_TRUE(Session.UseFossil);
  EXPECT_EQ(Session.StatusForeground, 0);
  EXPECT_EQ(Session.StatusBackground, 7);
  EXPECT_FALSE(Session.GraphicsOneIsColour);
  EXPECT_FALSE(Session.TallScreen);
  EXPECT_FALSE(Session.SoundBlasterPresent);
  EXPECT_EQ(Session.SoundBlasterIrq, 7);
  EXPECT_EQ(Session.SoundBlasterPort, 544);
  EXPECT_EQ(Session.NodeNumber, 1);
  EXPECT_EQ(Session.DropPath, "");
  EXPECT_EQ(Session.UnknownKeyword, "");
  EXPECT_EQ(Session.LogFile, "");
  EXPECT_EQ(Session.InactivitySeconds, 0);
}

TEST_F(ControlFileLoad, EmptyOrRemarksOnlyKeepsEveryDefault) {
  // Fields hold other values first, so the defaults are seen to be stored.
  const std::vector<std::vector<std::string>> files = {
      {}, {"; Tumblerock control file", " ; indented remark", "", "     ", ";QUIET"}};
  for (const auto& lines : files) {
    Session.MaxTime = 5;
    Session.QuietLocal = true;
    Session.SysopFirstName = "x";
    Session.StatusBackground = 3;
    Session.SoundBlasterPort = 1;
    Session.LogFile = "x.log";
    Session.InactivitySeconds = 60;
    EXPECT_EQ(Load(dir, lines), 0);
    ExpectDefaults();
    EXPECT_EQ(LocalOutput, "");
  }
}

// One control file and what it must leave in Session. The check runs after the load and reads the
// global Session, so it needs no arguments.
struct KeywordCase {
  const char* name;
  std::vector<std::string> lines;
  std::function<void()> check;
};

// Besides one row for each keyword, the table pins down what happens to values that do not fit.
// COMPORT keeps 8 bits, so 258 gives 2; MAXTIME keeps 16, so 70000 gives 4464; names are cut to 30
// characters and the BBS name to 70. For a repeated keyword the later line wins.
const std::vector<KeywordCase>& KeywordCases() {
  static const std::vector<KeywordCase> cases = {
      {"QUIET", {"QUIET"}, [] { EXPECT_TRUE(Session.QuietLocal); }},
      {"mixed-case keyword", {"Quiet"}, [] { EXPECT_TRUE(Session.QuietLocal); }},
      {"FORCECOM", {"FORCECOM 2"}, [] { EXPECT_EQ(Session.PortNumber, 2); }},
      {"COMPORT", {"comport 3"}, [] { EXPECT_EQ(Session.PortNumber, 3); }},
      {"COMPORT 8 bits", {"COMPORT 258"}, [] { EXPECT_EQ(Session.PortNumber, 2); }},
      {"FORCECOM then COMPORT", {"FORCECOM 2", "COMPORT 4"}, [] { EXPECT_EQ(Session.PortNumber, 4); }},
      {"MONO", {"MONO"}, [] { EXPECT_FALSE(Session.LocalColour); }},
      {"MONO then COLOR", {"MONO", "COLOR"}, [] { EXPECT_TRUE(Session.LocalColour); }},
      {"COLOR is not COLOR1", {"MONO", "COLOR"}, [] { EXPECT_FALSE(Session.GraphicsOneIsColour); }},
      {"COLOR1 is not COLOR", {"MONO", "COLOR1"},
       [] {
         // COLOR1 sets a flag of its own and does not undo the MONO before it; COLOR is the word
         // that does.
         EXPECT_TRUE(Session.GraphicsOneIsColour);
         EXPECT_FALSE(Session.LocalColour);
       }},
      {"SYSOPFIRST", {"SYSOPFIRST   Mary  Ann  "}, [] { EXPECT_EQ(Session.SysopFirstName, "Mary  Ann"); }},
      {"SYSOPFIRST cut to 30", {"SYSOPFIRST " + std::string(40, 'm')},
       [] { EXPECT_EQ(Session.SysopFirstName, std::string(30, 'm')); }},
      {"SYSOPLAST", {"sysoplast van der Berg"}, [] { EXPECT_EQ(Session.SysopLastName, "van der Berg"); }},
      {"SYSOPLAST without text", {"SYSOPLAST"}, [] { EXPECT_EQ(Session.SysopLastName, ""); }},
      {"BBSNAME inner spaces kept", {"BBSNAME   The  Vault   of Gold  "},
       [] { EXPECT_EQ(Session.BbsName, "The  Vault   of Gold"); }},
      {"BBSNAME cut to 70", {"BBSNAME " + std::string(75, 'b')},
       [] { EXPECT_EQ(Session.BbsName, std::string(70, 'b')); }},
      {"STATUS OFF", {"STATUS OFF"}, [] { EXPECT_FALSE(Session.StatusLineOn); }},
      {"STATUS off then on", {"status off", "Status On"}, [] { EXPECT_TRUE(Session.StatusLineOn); }},
      {"MAXTIME", {"MAXTIME 60"}, [] { EXPECT_EQ(Session.MaxTime, 60); }},
      {"MAXTIME not a number", {"MAXTIME sixty"}, [] { EXPECT_EQ(Session.MaxTime, 0); }},
      {"MAXTIME without value", {"MAXTIME"}, [] { EXPECT_EQ(Session.MaxTime, 0); }},
      {"MAXTIME 16 bits", {"MAXTIME 70000"}, [] { EXPECT_EQ(Session.MaxTime, 70000 - 65536); }},
      {"MAXTIME third word ignored", {"MAXTIME 30 minutes"}, [] { EXPECT_EQ(Session.MaxTime, 30); }},
      {"INTERNAL", {"INTERNAL"}, [] { EXPECT_FALSE(Session.UseFossil); }},
      {"STATFORE", {"STATFORE 14"}, [] { EXPECT_EQ(Session.StatusForeground, 14); }},
      {"two STATFORE", {"STATFORE 14", "STATFORE 2"}, [] { EXPECT_EQ(Session.StatusForeground, 2); }},
      {"STATBACK", {"STATBACK $1"}, [] { EXPECT_EQ(Session.StatusBackground, 1); }},
      {"43LINE", {"43line"}, [] { EXPECT_TRUE(Session.TallScreen); }},
      {"SOUNDBLASTER", {"SOUNDBLASTER"}, [] { EXPECT_TRUE(Session.SoundBlasterPresent); }},
      {"SBINT", {"SBINT 5"}, [] { EXPECT_EQ(Session.SoundBlasterIrq, 5); }},
      {"SBADDR hex", {"SBADDR $220"}, [] { EXPECT_EQ(Session.SoundBlasterPort, 544); }},
      {"SBADDR decimal", {"SBADDR 544"}, [] { EXPECT_EQ(Session.SoundBlasterPort, 544); }},
      {"SBADDR 220 is decimal", {"SBADDR 220"}, [] { EXPECT_EQ(Session.SoundBlasterPort, 220); }},
      {"LOGFILE", {"LogFile   Logs/Door Log.txt  "}, [] { EXPECT_EQ(Session.LogFile, "Logs/Door Log.txt"); }},
      {"LOGFILE of 80 characters", {"LOGFILE " + std::string(80, 'l')},
       [] { EXPECT_EQ(Session.LogFile, std::string(80, 'l')); }},
      {"two LOGFILE lines", {"LOGFILE one.log", "LOGFILE two.log"}, [] { EXPECT_EQ(Session.LogFile, "two.log"); }},
      {"INACTIVITY", {"INACTIVITY 300"}, [] { EXPECT_EQ(Session.InactivitySeconds, 300); }},
      {"INACTIVITY hex", {"inactivity $12C"}, [] { EXPECT_EQ(Session.InactivitySeconds, 300); }},
      {"INACTIVITY at most", {"INACTIVITY 65535"}, [] { EXPECT_EQ(Session.InactivitySeconds, 65535); }},
      {"INACTIVITY not a number", {"INACTIVITY 300 seconds", "INACTIVITY 5m"},
       [] { EXPECT_EQ(Session.InactivitySeconds, 0); }},
      {"INACTIVITY without value", {"INACTIVITY 300", "INACTIVITY"}, [] { EXPECT_EQ(Session.InactivitySeconds, 0); }},
      {"LOGFILE and INACTIVITY are no unrecognised lines", {"LOGFILE door.log", "INACTIVITY 60"},
       [] { EXPECT_EQ(Session.UnknownKeyword, ""); }},
      {"tab joins keyword and value", {"MAXTIME\t60"},
       [] {
         // The tab makes the whole line a single word that matches no keyword, so the time stays
         // at its default of 999 and the line is kept as unrecognised.
         EXPECT_EQ(Session.MaxTime, 999);
         EXPECT_EQ(Session.UnknownKeyword, "MAXTIME\t60");
       }},
      {"unrecognised line of three words", {"Modem fast  and Loud  "},
       [] {
         // Keyword and value are stored in upper case, while the rest keeps its own case and inner
         // spaces and still begins with the value.
         EXPECT_EQ(Session.UnknownKeyword, "MODEM");
         EXPECT_EQ(Session.UnknownValue, "FAST");
         EXPECT_EQ(Session.UnknownRest, "fast  and Loud");
       }},
      {"the last unrecognised line is kept", {"FIRST one", "QUIET", "second TWO 2"},
       [] {
         // The recognised QUIET in between does not clear the fields; the next unrecognised line
         // overwrites all three.
         EXPECT_EQ(Session.UnknownKeyword, "SECOND");
         EXPECT_EQ(Session.UnknownValue, "TWO");
         EXPECT_EQ(Session.UnknownRest, "TWO 2");
       }},
      {"two spaces before a semicolon is no remark", {"  ;QUIET"},
       [] {
         // With the semicolon in third place the line is no remark, so it is looked up as a
         // keyword, found unknown, and QUIET is not applied.
         EXPECT_FALSE(Session.QuietLocal);
         EXPECT_EQ(Session.UnknownKeyword, ";QUIET");
       }},
      {"unrecognised fields cut to 80", {std::string(90, 'k') + " " + std::string(90, 'v')},
       [] {
         // Each of the three fields is cut by itself, so a 90-letter keyword takes nothing from
         // the value after it.
         EXPECT_EQ(Session.UnknownKeyword, std::string(80, 'K'));
         EXPECT_EQ(Session.UnknownValue, std::string(80, 'V'));
         EXPECT_EQ(Session.UnknownRest, std::string(80, 'v'));
       }},
      {"only 255 characters of a line count", {"BBSNAME " + std::string(247, ' ') + "Lost", "QUIET"},
       [] {
         // The keyword, its space and 247 more spaces make exactly 255 characters, so "Lost" falls
         // outside and the name is empty. The surplus is dropped rather than read as a new line,
         // and QUIET is still found.
         EXPECT_EQ(Session.BbsName, "");
         EXPECT_TRUE(Session.QuietLocal);
       }},
      {"a whole sample file",
       {"; written by doorsetup", "SYSOPFIRST Alder", "SYSOPLAST Finch", "BBSNAME The Tumblerock BBS",
        "BBSTYPE DOORSYS", "COMPORT 2", "INTERNAL", "STATUS ON", "MAXTIME 60", "STATFORE 15", "STATBACK 1"},
       [] {
         EXPECT_EQ(Session.SysopFirstName, "Alder");
         EXPECT_EQ(Session.SysopLastName, "Finch");
         EXPECT_EQ(Session.BbsName, "The Tumblerock BBS");
         EXPECT_EQ(Session.BbsKind, BbsType::DoorSys);
         EXPECT_EQ(Session.PortNumber, 2);
         EXPECT_FALSE(Session.UseFossil);
         EXPECT_TRUE(Session.StatusLineOn);
         EXPECT_EQ(Session.MaxTime, 60);
         EXPECT_EQ(Session.StatusForeground, 15);
         EXPECT_EQ(Session.StatusBackground, 1);
       }},
  };
  return cases;
}

// The same table runs with each line end, so a file written on DOS, Unix or with bare returns
// gives the same settings. Session is reset for every case because the checks expect untouched
// defaults elsewhere.
TEST_F(ControlFileLoad, EachKeywordInBothLineEndForms) {
  for (const char* end : {"\r\n", "\n", "\r"}) {
    for (const KeywordCase& c : KeywordCases()) {
      // For "\r" the second character is the string's terminating zero, which is how CR alone is
      // told from CR LF.
      SCOPED_TRACE(std::string(c.name) + (end[0] == '\n' ? " (LF)" : end[1] ? " (CR LF)" : " (CR)"));
      HingewayResetForTest();
      EXPECT_EQ(Load(dir, c.lines, end), 0);
      c.check();
    }
  }
}

TEST_F(ControlFileLoad, EveryBbsTypeWord) {
  // Letter case does not matter, and QUICK and RBBS both lead to the same type.
  const std::pair<const char*, BbsType> cases[] = {
      {"LOCAL", BbsType::Local},     {"SYSOP", BbsType::Sysop},       {"PCB14", BbsType::PcBoard14},
      {"pcb14", BbsType::PcBoard14}, {"PCB12", BbsType::PcBoard12},   {"WWIV", BbsType::Wwiv},
      {"QUICK", BbsType::Rbbs16},    {"RBBS", BbsType::Rbbs16},       {"PHOENIX", BbsType::Phoenix},
      {"WILDCAT", BbsType::Wildcat}, {"DOORSYS", BbsType::DoorSys},   {"SPITFIRE", BbsType::Spitfire},
      {"2AM", BbsType::TwoAm},       {"door32", BbsType::Door32},
  };
  for (const auto& [word, kind] : cases) {
    HingewayResetForTest();
    // The WILDCAT line first moves the type away from its default, so LOCAL is seen to be stored
    // and not merely left over.
    EXPECT_EQ(Load(dir, {"BBSTYPE WILDCAT", std::string("BBSTYPE ") + word}), 0);
    EXPECT_EQ(Session.BbsKind, kind) << word;
  }
}

TEST_F(ControlFileLoad, LastLineWithoutLineEndAndCtrlZ) {
  // The last line counts even though the file ends without a line end.
  dir.write("TMBLR.CTL", "MONO\r\nQUIET");
  EXPECT_EQ(RunProgram([] { LoadControlFile("TMBLR.CTL"); }), 0);
  EXPECT_TRUE(Session.QuietLocal);
  EXPECT_FALSE(Session.LocalColour);

  HingewayResetForTest();
  // Ctrl-Z ends the text as under DOS: MONO before it is applied, QUIET after it is not read.
  dir.write("TMBLR.CTL", "MONO\r\n\x1aQUIET\r\n");
  EXPECT_EQ(RunProgram([] { LoadControlFile("TMBLR.CTL"); }), 0);
  EXPECT_FALSE(Session.QuietLocal);
  EXPECT_FALSE(Session.LocalColour);

  // A lone LF inside a CR-ended line ends it as well.
  HingewayResetForTest();
  dir.write("TMBLR.CTL", "MONO\nQUIET\r");
  EXPECT_EQ(RunProgram([] { LoadControlFile("TMBLR.CTL"); }), 0);
  EXPECT_TRUE(Session.QuietLocal);
  EXPECT_FALSE(Session.LocalColour);
}

int hookCalls = 0;

TEST_F(ControlFileLoad, UnknownKeywordHookRunsForEachUnrecognisedLine) {
  // The counter outlives a single test run, so it starts again from zero here.
  hookCalls = 0;
  Session.UnknownKeywordHook = [] {
    ++hookCalls;
    // The unrecognised line must already be in Session when the hook is called, since the hook
    // gets no arguments.
    EXPECT_FALSE(Session.UnknownKeyword.empty());
  };
  EXPECT_EQ(Load(dir, {"PRIZE 100", "QUIET", "LOGFILE door.log", "; remark", "INACTIVITY 60", "BONUS x"}), 0);
  // PRIZE and BONUS are the two unknown words; the remark, LOGFILE, INACTIVITY and QUIET must not
  // call the hook.
  EXPECT_EQ(hookCalls, 2);
  EXPECT_EQ(Session.UnknownKeyword, "BONUS");
}

// A bad line set between QUIET and MONO, so that the two settings show how far the load got before
// it stopped.
struct FailureCase {
  const char* name;
  std::vector<std::string> lines;
};

TEST_F(ControlFileLoad, BadValuesStopWithInvalidParameter) {
  // Values that would be ambiguous stop the load, where other keywords would store 0 or cut the
  // text. The limits are taken one step outside: 81 characters for a path that may have 80, and -1
  // and 65536 for seconds that run from 0 to 65535.
  const FailureCase cases[] = {
      {"QBBS is no BBSTYPE value", {"QUIET", "BBSTYPE QBBS", "MONO"}},
      {"BBSTYPE without value", {"QUIET", "BBSTYPE", "MONO"}},
      {"STATUS maybe", {"QUIET", "STATUS MAYBE", "MONO"}},
      {"STATUS without value", {"QUIET", "STATUS", "MONO"}},
      {"LOGFILE without a path", {"QUIET", "LOGFILE   ", "MONO"}},
      // Cut to 80 characters it would name another file.
      {"LOGFILE of 81 characters", {"QUIET", "LOGFILE " + std::string(81, 'l'), "MONO"}},
      {"INACTIVITY below 0", {"QUIET", "INACTIVITY -1", "MONO"}},
      {"INACTIVITY above 65535", {"QUIET", "INACTIVITY 65536", "MONO"}},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    HingewayResetForTest();
    CaptureLocalOutput();
    ProgramSetArgs({"/L"});
    const uint64_t before = Fake.nowMs;
    EXPECT_EQ(Load(dir, c.lines), 0);
    EXPECT_EQ(LocalOutput, "\a\aERROR: Invalid parameter\r\n\a\a");
    EXPECT_EQ(Fake.bells, 4);
    // The pause passes on the fake clock, so the two seconds are measured without being waited
    // for.
    EXPECT_EQ(Fake.nowMs - before, 2000u);
    EXPECT_TRUE(Session.QuietLocal);   // the line before was applied
    EXPECT_TRUE(Session.LocalColour);  // the line after was not read
    EXPECT_EQ(Session.BbsKind, BbsType::Local);
  }
}

// Finding the log path is separate from loading and more forgiving: the BBSTYPE NOSUCH line that
// would stop a load is passed over. A LOGFILE line that is empty, too long, a remark or joined by
// a tab does not replace the path found before it.
TEST_F(ControlFileLoad, TheLogOfAControlFileIsItsLastLogFileLineThatNamesOne) {
  const std::pair<std::vector<std::string>, const char*> cases[] = {
      {{}, ""},
      {{"QUIET", "BBSTYPE NOSUCH", "LogFile  Door Log.txt "}, "Door Log.txt"},
      {{"LOGFILE one.log", "LOGFILE two.log"}, "two.log"},
      {{"LOGFILE one.log", "LOGFILE", "LOGFILE " + std::string(81, 'x'), ";LOGFILE three.log"}, "one.log"},
      {{"  LOGFILE spaced.log", "LOGFILE\ttab.log"}, "spaced.log"},
  };
  for (const auto& [lines, path] : cases) {
    dir.write("TMBLR.CTL", DosLines(lines));
    EXPECT_EQ(ControlFileLogPath("TMBLR.CTL"), path);
  }
  // A missing file gives an empty path and no message, unlike LoadControlFile, which reports it
  // and ends.
  EXPECT_EQ(ControlFileLogPath("MISSING.CTL"), "");
  EXPECT_EQ(LocalOutput, "");
}

TEST_F(ControlFileLoad, MissingFileNamesItAsPassed) {
  ProgramSetArgs({"/PC:\\BBS"});
  Session.DropPath = "unchanged";
  const uint64_t before = Fake.nowMs;
  // The message repeats the name exactly as given, with its backslash and mixed case, and not a
  // translated path.
  EXPECT_EQ(RunProgram([] { LoadControlFile("NODE1\\Tmblr.ctl"); }), 0);
  EXPECT_EQ(LocalOutput, "\a\aERROR: Configuration file, NODE1\\Tmblr.ctl, is missing!\r\n\a\a");
  EXPECT_EQ(Fake.bells, 4);
  EXPECT_EQ(Fake.nowMs - before, 2000u);
  EXPECT_EQ(Session.DropPath, "unchanged");  // the command line was not reached
  EXPECT_EQ(Session.MaxTime, 999);           // but the defaults were stored
}

TEST_F(ControlFileLoad, DirectoryOfThatNameIsMissing) {
  // Writing a file beneath that name makes TMBLR.CTL a directory, which is reported like a file
  // that does not exist.
  dir.write("TMBLR.CTL/inside", "x");
  EXPECT_EQ(RunProgram([] { LoadControlFile("TMBLR.CTL"); }), 0);
  EXPECT_EQ(LocalOutput, "\a\aERROR: Configuration file, TMBLR.CTL, is missing!\r\n\a\a");
}

// Something that is there but cannot be read is said as it is, at once: a
// FIFO nobody writes is never waited for, and a file closed to the door's
// user is not "missing".
TEST_F(ControlFileLoad, AControlFileThatCannotBeReadSaysWhyAtOnce) {
  // Opening a FIFO for reading normally blocks until somebody writes, so the kind of file has to
  // be noticed before a plain open, or this test would hang.
  ASSERT_EQ(mkfifo("TMBLR.CTL", 0666), 0);
  EXPECT_EQ(RunProgram([] { LoadControlFile("TMBLR.CTL"); }), 0);
  EXPECT_EQ(LocalOutput,
            "\a\aERROR: Configuration file, TMBLR.CTL, cannot be read (a FIFO, not a regular file)!\r\n\a\a");
  // The FIFO is removed so that the second half deals with the closed file alone.
  unlink("TMBLR.CTL");
  PrepareDirectoryForNobody(dir, "closed", "TMBLR.CTL", "BBSTYPE DOOR32\r\n", 0, 0755);
  // The message as one number: 0 when it is the one expected.
  EXPECT_EQ(RunAsNobody([] {
              CaptureLocalOutput();
              RunProgram([] { LoadControlFile("closed/TMBLR.CTL"); });
              return LocalOutput == "\a\aERROR: Configuration file, closed/TMBLR.CTL, cannot be read (permission "
                                    "denied)!\r\n\a\a"
                         ? 0
                         : 1;
            }),
            0);
}

// The file is stored in lower case and asked for in upper case, as a control file copied from DOS
// may be.
TEST_F(ControlFileLoad, FoundInAnyLetterCase) {
  dir.write("tmblr.ctl", "QUIET\n");
  EXPECT_EQ(RunProgram([] { LoadControlFile("TMBLR.CTL"); }), 0);
  EXPECT_TRUE(Session.QuietLocal);
  EXPECT_EQ(LocalOutput, "");
}

TEST_F(ControlFileLoad, CommandLineSwitchWinsOverBbsType) {
  // /L, /M and /S replace the type from the file, whereas /N and /P leave it alone. /S gives Qbbs,
  // a type that no BBSTYPE word can select.
  const std::pair<std::vector<std::string>, BbsType> cases[] = {
      {{}, BbsType::Wildcat},
      {{"/L"}, BbsType::Local},
      {{"/m"}, BbsType::Maint},
      {{"/S"}, BbsType::Qbbs},
      {{"/N3", "/P\\BBS"}, BbsType::Wildcat},
  };
  for (const auto& [args, kind] : cases) {
    HingewayResetForTest();
    ProgramSetArgs(args);
    EXPECT_EQ(Load(dir, {"BBSTYPE WILDCAT"}), 0);
    EXPECT_EQ(Session.BbsKind, kind);
  }
  // These look at what the last row left in Session: /N3 set the node, and the path gained its
  // closing backslash.
  EXPECT_EQ(Session.NodeNumber, 3);
  EXPECT_EQ(Session.DropPath, "\\BBS\\");
}

TEST(ControlFileStartupError, BellsMessagePauseAndExitCode) {
  HingewayResetForTest();
  CaptureLocalOutput();
  const uint64_t before = Fake.nowMs;
  bool after = false;
  EXPECT_EQ(RunProgram([&] {
              // StartupError ends the program instead of returning, so the line after it must not
              // run. The two bells before the message and the two after it make the four counted
              // below.
              StartupError("Cannot load DOOR.SYS");
              after = true;
            }),
            0);
  EXPECT_FALSE(after);
  EXPECT_EQ(LocalOutput, "\a\aERROR: Cannot load DOOR.SYS\r\n\a\a");
  EXPECT_EQ(Fake.bells, 4);
  EXPECT_EQ(Fake.nowMs - before, 2000u);
  EXPECT_NE(ScreenText().find("ERROR: Cannot load DOOR.SYS"), std::string::npos);
  // The message is for the local side; nothing may go out on the caller's line.
  EXPECT_EQ(Fake.sentToCaller, "");
}

}  // namespace

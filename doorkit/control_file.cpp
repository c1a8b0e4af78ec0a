/*
 * Fills Session from the control file: defaults first, then line by line through a keyword table,
 * then the command line, whose mode overrides the board type. A keyword outside the table goes to
 * a hook in Session. A bad value ends in StartupError, which takes the file and line from the
 * shared Reading record, logs them and ends the program. The checking variant applies the lines
 * the same way but confines such an end to its line and collects the reports, while the line
 * visitor only parses and leaves Session alone.
 */
#include "doorkit/control_file.h"

#include "doorkit/command_line.h"
#include "doorkit/console_utils.h"
#include "doorkit/door_log.h"
#include "doorkit/session.h"
#include "platform/files/files.h"
#include "platform/platform.h"
#include "platform/process/process.h"
#include "platform/terminal/console.h"
#include "platform/terminal/terminal.h"

namespace {

constexpr size_t ControlFieldLength = 80;

// Returns -1 for a character that is no hexadecimal digit, which makes ParseNumber refuse the
// whole word.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

// Takes leading spaces, one sign, then decimal digits or, after '$', hexadecimal ones. The word
// counts as a whole: "12x", "12 " and a value out of range all give 0, so the result alone cannot
// tell a bad word from a real zero.
int32_t ParseNumber(std::string_view word) {
  size_t i = 0;
  while (i < word.size() && word[i] == ' ') ++i;
  bool negative = false;
  if (i < word.size() && (word[i] == '+' || word[i] == '-')) negative = word[i++] == '-';
  const bool hex = i < word.size() && word[i] == '$';
  if (hex) ++i;
  if (i == word.size()) return 0;
  // Wide enough for any 32-bit value; stopping early keeps a long word from overflowing it.
  uint64_t value = 0;
  for (; i < word.size(); ++i) {
    const int digit = hex ? HexDigit(word[i]) : (word[i] >= '0' && word[i] <= '9' ? word[i] - '0' : -1);
    if (digit < 0) return 0;
    value = value * (hex ? 16 : 10) + uint64_t(digit);
    if (value > 0xFFFFFFFFull) return 0;
  }
  if (hex) {
    // Hexadecimal writes the 32 bits themselves: $FFFFFFFF is -1.
    const uint32_t bits = uint32_t(value);
    // Negated as unsigned, where wrapping is defined: -$1 becomes the bits FFFFFFFF, which read as
    // -1.
    return negative ? int32_t(0u - bits) : int32_t(bits);
  }
  // The negative side reaches one further: -2147483648 is kept, while 2147483648 without the sign
  // gives 0.
  if (negative) return value > 0x80000000ull ? 0 : int32_t(-int64_t(value));
  return value > 0x7FFFFFFFull ? 0 : int32_t(value);
}

// ParseNumber takes a trailing space for a bad digit, so "12 " would read as 0 without this
// trimming.
int32_t ParseTrimmedNumber(std::string_view word) {
  while (!word.empty() && word.back() == ' ') word.remove_suffix(1);
  return ParseNumber(word);
}

// Gives word n, counted from 1, or an empty string when the line has fewer. It moves past two
// words at most, so any n above 3 gives the third.
std::string ControlLineWord(std::string_view line, int n) {
  // Both helpers shorten the same view, so each carries on where the last one stopped.
  auto skipSpaces = [&line] {
    while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
  };
  auto skipWord = [&line] {
    while (!line.empty() && line.front() != ' ') line.remove_prefix(1);
  };
  skipSpaces();
  for (int skipped = 1; skipped < n && skipped < 3; ++skipped) {
    skipWord();
    skipSpaces();
  }
  // For the last word find gives npos, and substr then takes all that is left.
  const size_t end = line.find(' ');
  return UpcaseText(line.substr(0, end));
}

// What follows the first word, with its letter case and inner spaces kept: "BBSNAME  My  Board "
// gives "My  Board". Names and paths are taken from here, since ControlLineWord would upper-case
// them and stop at a space.
std::string ControlLineRest(std::string_view line) {
  while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
  while (!line.empty() && line.front() != ' ') line.remove_prefix(1);
  while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
  while (!line.empty() && line.back() == ' ') line.remove_suffix(1);
  return std::string(line);
}

// A result of 0 means the line is to be skipped: it is blank, or has ';' in its first or second
// column. Counting stops at 3 words.
int ControlLineWordCount(std::string_view line) {
  if (line.empty() || line[0] == ';' || (line.size() > 1 && line[1] == ';')) return 0;
  int count = 0;
  for (int n = 1; n <= 3; ++n)
    if (!ControlLineWord(line, n).empty()) ++count;
  return count;
}

namespace {

using ControlLine = ControlFileLine;

// A line's words and text, each cut to 80 characters.
ControlLine ParseControlLine(std::string_view line) {
  const std::string rest = ControlLineRest(line);
  // The last field is the length before cutting; from it LogPathFits can tell that a path was too
  // long.
  return {CutTo(ControlLineWord(line, 1), ControlFieldLength), CutTo(ControlLineWord(line, 2), ControlFieldLength),
          CutTo(rest, ControlFieldLength), rest.size()};
}

// Which line of which control file is being applied, so that a start-up
// error can name it in the door log. Line 0: none yet (the file is missing).
struct ControlFilePlace {
  // While this is false, StartupErrorPlace puts an error down to the drop file.
  bool reading = false;
  std::string fileName;
  int lineNumber = 0;
  std::string line;
};
// Whoever sets this must clear it again, or a later error would be blamed on the last control line
// read.
ControlFilePlace Reading;

std::string StartupErrorPlace() {
  if (!Reading.reading) return DoorLogDropFile();
  if (Reading.lineNumber == 0) return {};  // the message names the missing file
  std::string line = Reading.line;
  while (!line.empty() && line.front() == ' ') line.erase(0, 1);
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return Reading.fileName + " line " + std::to_string(Reading.lineNumber) + ": " + CutTo(line, ControlFieldLength);
}

struct BbsTypeWord {
  std::string_view word;
  BbsType kind;
};

// The words must stand in capitals, because the value they are compared with has been upper-cased.
constexpr BbsTypeWord BbsTypeWords[] = {
    {"LOCAL", BbsType::Local},       {"SYSOP", BbsType::Sysop},     {"PCB14", BbsType::PcBoard14},
    {"PCB12", BbsType::PcBoard12},   {"WWIV", BbsType::Wwiv},       {"QUICK", BbsType::Rbbs16},
    {"RBBS", BbsType::Rbbs16},       {"PHOENIX", BbsType::Phoenix}, {"WILDCAT", BbsType::Wildcat},
    {"DOORSYS", BbsType::DoorSys},   {"SPITFIRE", BbsType::Spitfire}, {"2AM", BbsType::TwoAm},
    {"DOOR32", BbsType::Door32},     {"BBSDEV", BbsType::Bbsdev},
};

void SetBbsType(const ControlLine& l) {
  for (const BbsTypeWord& w : BbsTypeWords) {
    if (l.value == w.word) {
      Session.BbsKind = w.kind;
      return;
    }
  }
  StartupError("Invalid parameter");
}

// A log is named by a path of at most 80 characters: a longer one cut short
// would name another file.
bool LogPathFits(const ControlLine& l) { return !l.text.empty() && l.textLength <= ControlFieldLength; }

void SetLogFile(const ControlLine& l) {
  if (!LogPathFits(l)) StartupError("Invalid parameter");
  // From the text, not the value: a path may hold spaces and lower-case letters.
  Session.LogFile = l.text;
}

void SetInactivity(const ControlLine& l) {
  const int32_t seconds = ParseNumber(l.value);
  // Tested before the narrowing cast, which would turn 65536 into 0.
  if (seconds < 0 || seconds > 65535) StartupError("Invalid parameter");
  Session.InactivitySeconds = uint16_t(seconds);
}

void SetStatus(const ControlLine& l) {
  if (l.value == "OFF")
    Session.StatusLineOn = false;
  else if (l.value == "ON")
    Session.StatusLineOn = true;
  else
    StartupError("Invalid parameter");
}

struct Keyword {
  std::string_view word;
  // The lambdas in the table capture nothing, so they convert to plain function pointers and the
  // table can be constexpr.
  void (*apply)(const ControlLine&);
};

// FORCECOM and COMPORT set the same field, as do COLOR and MONO, so the later line in the file
// wins. A new entry must be in capitals to match. Values cast here are cut to the width of their
// field without a complaint: COMPORT 258 gives port 2.
constexpr Keyword Keywords[] = {
    {"QUIET", [](const ControlLine&) { Session.QuietLocal = true; }},
    {"FORCECOM", [](const ControlLine& l) { Session.PortNumber = uint8_t(ParseNumber(l.value)); }},
    {"COLOR", [](const ControlLine&) { Session.LocalColour = true; }},
    {"MONO", [](const ControlLine&) { Session.LocalColour = false; }},
    {"SYSOPFIRST", [](const ControlLine& l) { Session.SysopFirstName = CutTo(l.text, 30); }},
    {"SYSOPLAST", [](const ControlLine& l) { Session.SysopLastName = CutTo(l.text, 30); }},
    {"BBSNAME", [](const ControlLine& l) { Session.BbsName = CutTo(l.text, 70); }},
    {"BBSTYPE", SetBbsType},
    {"STATUS", SetStatus},
    {"MAXTIME", [](const ControlLine& l) { Session.MaxTime = uint16_t(ParseNumber(l.value)); }},
    {"INTERNAL", [](const ControlLine&) { Session.UseFossil = false; }},
    {"STATFORE", [](const ControlLine& l) { Session.StatusForeground = uint8_t(ParseNumber(l.value)); }},
    {"STATBACK", [](const ControlLine& l) { Session.StatusBackground = uint8_t(ParseNumber(l.value)); }},
    {"COLOR1", [](const ControlLine&) { Session.GraphicsOneIsColour = true; }},
    {"43LINE", [](const ControlLine&) { Session.TallScreen = true; }},
    {"COMPORT", [](const ControlLine& l) { Session.PortNumber = uint8_t(ParseNumber(l.value)); }},
    {"SOUNDBLASTER", [](const ControlLine&) { Session.SoundBlasterPresent = true; }},
    {"SBINT", [](const ControlLine& l) { Session.SoundBlasterIrq = uint16_t(ParseNumber(l.value)); }},
    {"SBADDR", [](const ControlLine& l) { Session.SoundBlasterPort = uint16_t(ParseNumber(l.value)); }},
    {"LOGFILE", SetLogFile},
    {"INACTIVITY", SetInactivity},
};

// Runs before each reading, so a keyword absent from the file has the value given here and not one
// left from an earlier reading.
void SetControlDefaults() {
  Session.QuietLocal = false;
  Session.PortNumber = 1;
  Session.LocalColour = true;
  Session.SysopFirstName = "ALDER";
  Session.SysopLastName = "FINCH";
  Session.BbsName = "The Not-Yet-Named bbs";
  Session.BbsKind = BbsType::Local;
  Session.StatusLineOn = true;
  Session.MaxTime = 999;
  Session.UseFossil = true;
  Session.StatusForeground = 0;
  Session.StatusBackground = 7;
  Session.GraphicsOneIsColour = false;
  Session.TallScreen = false;
  Session.SoundBlasterPresent = false;
  Session.SoundBlasterIrq = 7;
  Session.SoundBlasterPort = 544;
  Session.LogFile.clear();
  Session.InactivitySeconds = 0;
}

void ApplyControlLine(std::string_view line) {
  if (ControlLineWordCount(line) == 0) return;
  const ControlLine l = ParseControlLine(line);
  for (const Keyword& k : Keywords) {
    if (l.keyword == k.word) {
      k.apply(l);
      return;
    }
  }
  // The hook takes no arguments, so the three parts have to be in Session before it is called.
  Session.UnknownKeyword = l.keyword;
  Session.UnknownValue = l.value;
  Session.UnknownRest = l.text;
  if (Session.UnknownKeywordHook) Session.UnknownKeywordHook();
}

// A mode from the command line beats the file's BBSTYPE; without one the file's kind stands.
BbsType KindForMode(CommandLineMode mode, BbsType fromFile) {
  switch (mode) {
    case CommandLineMode::Local: return BbsType::Local;
    case CommandLineMode::Maintenance: return BbsType::Maint;
    case CommandLineMode::Standard: return BbsType::Qbbs;
    case CommandLineMode::None: break;
  }
  return fromFile;
}

}  // namespace

void StartupError(std::string_view message) {
  const std::string place = StartupErrorPlace();
  DoorLogEnd(DoorEndReason::StartupError, std::string(message) + (place.empty() ? "" : " (" + place + ")"));
  // A bad line above the LOGFILE line still reaches the log it names.
  if (Reading.reading && Session.LogFile.empty()) Session.LogFile = ControlFileLogPath(Reading.fileName);
  {
    // No secret: shown wherever standard output goes, even before the door
    // knows whose it is.
    const ConsoleWritingAs report(ConsoleText::Report);
    ConsoleWrite("\a\a");
    ConsoleWriteLn("ERROR: " + std::string(message));
    ConsoleWrite("\a\a");
  }
  // Leaves two seconds to read the message before the exit step clears it.
  Platform.delay(2000);
  // The exit step clears the screen; the sysop still finds the reason on
  // his terminal once the door has given it back.
  TerminalSetFarewell("ERROR: " + std::string(message));
  ProgramEnd(0);
}

// The visitor gets no blank or comment lines. The result tells only whether the file could be
// read: one holding nothing but comments still gives true.
bool ControlFileEachLine(std::string_view fileName, const std::function<void(const ControlFileLine&)>& visit) {
  TextReader reader;
  const bool readable = TextOpen(reader, fileName) == DosError::None && FileFound(fileName);
  if (readable) {
    std::string line;
    while (TextReadLine(reader, line))
      if (ControlLineWordCount(line) != 0) visit(ParseControlLine(line));
  }
  TextClose(reader);
  return readable;
}

// The last LOGFILE line that fits wins, as it would when applied in order; the path is empty when
// there is none. It opens the file afresh and changes nothing in Session or Reading, so
// StartupError can call it in the middle of a load.
std::string ControlFileLogPath(std::string_view fileName) {
  std::string path;
  ControlFileEachLine(fileName, [&path](const ControlLine& l) {
    if (l.keyword == "LOGFILE" && LogPathFits(l)) path = l.text;
  });
  return path;
}

// Leaves Session filled much as a load would, command line included, and reports bad lines where
// LoadControlFile would stop at the first.
ControlFileCheck CheckControlFile(std::string_view fileName) {
  ControlFileCheck check;
  SetControlDefaults();
  TextReader reader;
  check.found = TextOpen(reader, fileName) == DosError::None && FileFound(fileName);
  check.trouble = reader.file.trouble;
  if (check.found) {
    std::string line;
    int number = 0;
    while (TextReadLine(reader, line)) {
      ++number;
      // Each line on its own: one that would stop the door is noted, the
      // next is read all the same.
      Session.EndReason = DoorEndReason::None;
      // A StartupError raised by the line ends this inner run only, and the loop goes on to the
      // next line.
      ProgramRun([&] {
        Reading = ControlFilePlace{true, std::string(fileName), number, line};
        ApplyControlLine(line);
      });
      Reading = ControlFilePlace{};
      // The reason was reset before the line ran, so a start-up error found here belongs to this
      // line and not to an earlier one.
      if (Session.EndReason == DoorEndReason::StartupError) check.badLines.push_back(Session.EndDetail);
    }
  }
  TextClose(reader);
  // Otherwise the end noted for the last line would outlast the check.
  Session.EndReason = DoorEndReason::None;
  Session.EndDetail.clear();
  Session.BbsKind = KindForMode(ApplyCommandLine(), Session.BbsKind);
  return check;
}

// Returns only when the file was readable and no line was refused. Each stage may overwrite the
// one before: defaults, file, command line.
void LoadControlFile(std::string_view fileName) {
  SetControlDefaults();
  {
    // Cleared however the reading ends, StartupError included.
    struct Place {
      ~Place() { Reading = ControlFilePlace{}; }
    } place;
    // The line number is still 0 here, so if the opening fails StartupErrorPlace adds nothing to a
    // message that already names the file.
    Reading.reading = true;
    Reading.fileName = fileName;
    TextReader reader;
    // A directory opens on Linux but reads as nothing a DOS file could hold.
    if (TextOpen(reader, fileName) != DosError::None || !FileFound(fileName)) {
      const std::string trouble = reader.file.trouble;
      TextClose(reader);
      StartupError("Configuration file, " + std::string(fileName) +
                   (trouble.empty() ? ", is missing!" : ", cannot be read (" + trouble + ")!"));
    }
    // StartupError unwinds from inside the loop; the file is closed either way.
    struct Closer {
      TextReader& r;
      ~Closer() { TextClose(r); }
    } closer{reader};
    std::string line;
    while (TextReadLine(reader, line)) {
      // Counted before the line is applied, and for skipped lines too, so the number in an error
      // matches what an editor shows.
      ++Reading.lineNumber;
      Reading.line = line;
      ApplyControlLine(line);
    }
  }
  // Comes last so that /L turns a file's BBSTYPE DOOR32 into Local; the same call also sets the
  // node number and the drop path. Reading has been cleared by now.
  Session.BbsKind = KindForMode(ApplyCommandLine(), Session.BbsKind);
}

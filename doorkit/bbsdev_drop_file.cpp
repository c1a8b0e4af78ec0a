// BBSDEV.DRP, the drop file today's hosts write: 19 lines of UTF-8 in which
// the host states the caller's line, his terminal, his character set and
// his logoff time. The format asks a door to refuse a field it cannot use
// rather than guess around it: every line is checked, and a file the kit
// cannot use stops the door, naming the line and why.
#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "doorkit/console_utils.h"
#include "doorkit/control_file.h"
#include "doorkit/drop_files.h"
#include "platform/files/files.h"
#include "platform/files/small_file.h"
#include "platform/line/line_charset.h"
#include "platform/platform.h"
#include "platform/process/process.h"
#include "platform/terminal/console.h"
#include "platform/terminal/terminal.h"

namespace {

constexpr size_t LinesInFile = 19;
constexpr size_t LineBytes = 255;
// 19 lines at their longest fit well within this; a larger file is refused
// at the line where it goes wrong, and no more of it is read.
constexpr size_t FileBytes = 8192;
constexpr size_t ShownCharacters = 40;  // of a value quoted in a refusal

// A value as a refusal quotes it: CP437, cut short, nothing a terminal acts on.
std::string Quoted(std::string_view text) {
  std::string shown = BbsdevToCp437(text.substr(0, ShownCharacters * 4));
  if (shown.size() > ShownCharacters) shown = shown.substr(0, ShownCharacters) + "...";
  return "\"" + shown + "\"";
}

// Bytes for a message: a byte a terminal would act on becomes "?".
std::string Plain(std::string_view text) {
  std::string out(text.substr(0, 200));
  for (char& c : out)
    if (uint8_t(c) < 0x20 || uint8_t(c) == 0x7F) c = '?';
  return out;
}

struct Refusal {
  size_t line = 0;
  std::string why;
};

// One code point of valid UTF-8 (RFC 3629: no overlong forms, no
// surrogates, nothing above U+10FFFF) at text[at], or false.
bool NextCodePoint(std::string_view text, size_t& at, char32_t& code) {
  const uint8_t b = uint8_t(text[at]);
  int need = 0;
  char32_t lowest = 0;
  if (b < 0x80) {
    code = b, need = 0;
  } else if (b >= 0xC2 && b < 0xE0) {
    code = b & 0x1F, need = 1, lowest = 0x80;
  } else if (b >= 0xE0 && b < 0xF0) {
    code = b & 0x0F, need = 2, lowest = 0x800;
  } else if (b >= 0xF0 && b < 0xF5) {
    code = b & 0x07, need = 3, lowest = 0x10000;
  } else {
    return false;
  }
  ++at;
  for (int i = 0; i < need; ++i, ++at) {
    if (at >= text.size() || (uint8_t(text[at]) & 0xC0) != 0x80) return false;
    code = (code << 6) | (uint8_t(text[at]) & 0x3F);
  }
  return code >= lowest && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF);
}

// Why a line cannot be read at all: too long, not UTF-8, a control
// character in it. Empty when it can.
std::string LineFault(std::string_view line) {
  if (line.size() > LineBytes) return "longer than " + std::to_string(LineBytes) + " bytes";
  for (size_t at = 0; at < line.size();) {
    char32_t code;
    if (!NextCodePoint(line, at, code)) return "not UTF-8";
    if (code < 0x20 || (code >= 0x7F && code <= 0x9F)) return "a control character";
  }
  return {};
}

bool IsDigits(std::string_view s, size_t most = 9) {
  if (s.empty() || s.size() > most) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// A whole number from low to high written in decimal digits only.
bool WholeNumber(std::string_view s, long low, long high, long& value) {
  if (!IsDigits(s)) return false;
  value = 0;
  for (char c : s) value = value * 10 + (c - '0');
  return value >= low && value <= high;
}

bool SameLetters(std::string_view a, std::string_view b) { return UpcaseText(a) == UpcaseText(b); }

// Y or N (either letter case).
bool YesNo(std::string_view s, bool& yes) {
  if (s.size() != 1) return false;
  yes = s[0] == 'Y' || s[0] == 'y';
  return yes || s[0] == 'N' || s[0] == 'n';
}

// Digits with dots between them: 1.317, 1316.
bool VersionNumber(std::string_view s) {
  if (s.empty() || s.size() > 20 || s.front() == '.' || s.back() == '.') return false;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '.' && s[i + 1] == '.') return false;
    if (s[i] != '.' && (s[i] < '0' || s[i] > '9')) return false;
  }
  return true;
}

bool Letters(std::string_view s) {
  for (char c : s)
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) return false;
  return true;
}

// A language tag's shape (BCP 47): a language of 2 to 8 letters (or the
// private and grandfathered "x" and "i"), then subtags of 1 to 8 letters
// and digits, joined by "-".
bool LanguageTag(std::string_view s) {
  if (s.empty() || s.size() > 64) return false;
  size_t start = 0;
  for (int index = 0; start <= s.size(); ++index) {
    size_t end = s.find('-', start);
    if (end == std::string_view::npos) end = s.size();
    const std::string_view part = s.substr(start, end - start);
    if (part.empty() || part.size() > 8) return false;
    for (char c : part)
      if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
    if (index == 0) {
      const bool single = part.size() == 1 && (part[0] == 'x' || part[0] == 'X' || part[0] == 'i' || part[0] == 'I');
      if (!Letters(part) || (part.size() < 2 && !single) || (single && end == s.size())) return false;
    }
    start = end + 1;
  }
  return true;
}

// An RFC 3339 date and time ("2026-08-29T20:00:00Z", "...20:00:00.5+02:00")
// as seconds since 1970 in UTC.
bool Rfc3339(std::string_view s, int64_t& unixSeconds) {
  auto digits = [&](size_t at, size_t count, int& value) {
    if (at + count > s.size()) return false;
    value = 0;
    for (size_t i = at; i < at + count; ++i) {
      if (s[i] < '0' || s[i] > '9') return false;
      value = value * 10 + (s[i] - '0');
    }
    return true;
  };
  int year, month, day, hour, minute, second;
  if (s.size() < 20 || !digits(0, 4, year) || s[4] != '-' || !digits(5, 2, month) || s[7] != '-' ||
      !digits(8, 2, day) || (s[10] != 'T' && s[10] != 't') || !digits(11, 2, hour) || s[13] != ':' ||
      !digits(14, 2, minute) || s[16] != ':' || !digits(17, 2, second))
    return false;
  size_t at = 19;
  if (s[at] == '.') {
    const size_t first = ++at;
    while (at < s.size() && s[at] >= '0' && s[at] <= '9') ++at;
    if (at == first) return false;
  }
  int offset = 0;
  if (at < s.size() && (s[at] == 'Z' || s[at] == 'z')) {
    ++at;
  } else {
    int offsetHours, offsetMinutes;
    if (at >= s.size() || (s[at] != '+' && s[at] != '-') || !digits(at + 1, 2, offsetHours) || at + 3 >= s.size() ||
        s[at + 3] != ':' || !digits(at + 4, 2, offsetMinutes) || offsetHours > 23 || offsetMinutes > 59)
      return false;
    offset = (offsetHours * 60 + offsetMinutes) * 60 * (s[at] == '-' ? -1 : 1);
    at += 6;
  }
  using namespace std::chrono;
  const year_month_day date{std::chrono::year{year}, std::chrono::month{unsigned(month)},
                            std::chrono::day{unsigned(day)}};
  // A leap second (60) is allowed, as RFC 3339 allows it.
  if (at != s.size() || !date.ok() || hour > 23 || minute > 59 || second > 60) return false;
  unixSeconds = int64_t(sys_days(date).time_since_epoch().count()) * 86400 + hour * 3600 + minute * 60 + second -
                offset;
  return true;
}

struct BbsdevFields {
  StatedComm comm = StatedComm::None;
  long handle = -1;
  uint8_t handleType = 0;  // as DOOR32.SYS counts them: 1 serial, 2 socket
  std::string alias, key, cterm, charset, language, software, board, sysop;
  long columns = 0, rows = 0, access = 0, node = 0;
  bool ansi = false, display = false;
  bool logoffGiven = false;
  int64_t logoff = 0;
};

enum class Comm { Local, Stdio, Socket, Serial, Elsewhere, Unknown };

Comm CommType(std::string_view s) {
  if (SameLetters(s, "local")) return Comm::Local;
  if (SameLetters(s, "stdio")) return Comm::Stdio;
  if (SameLetters(s, "socket")) return Comm::Socket;
  if (SameLetters(s, "serial")) return Comm::Serial;
  for (std::string_view dos : {"fossil", "uart", "winserial"})
    if (SameLetters(s, dos)) return Comm::Elsewhere;
  return Comm::Unknown;
}

// The file's lines checked one by one; the first refusal, in line order.
bool ParseBbsdev(std::string_view text, BbsdevFields& f, Refusal& refusal) {
  std::vector<std::string_view> lines;
  for (size_t start = 0; start < text.size() && lines.size() <= LinesInFile;) {
    size_t end = text.find('\n', start);
    const size_t next = end == std::string_view::npos ? text.size() : end + 1;
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r' && end < text.size()) line.remove_suffix(1);
    lines.push_back(line);
    start = next;
  }
  auto refuse = [&](size_t line, std::string why) {
    refusal = {line, std::move(why)};
    return false;
  };
  Comm comm = Comm::Unknown;
  for (size_t n = 1; n <= LinesInFile; ++n) {
    if (lines.empty()) return refuse(1, "missing: the file is empty");
    if (n > lines.size()) return refuse(n, "missing: the file ends after line " + std::to_string(n - 1));
    std::string_view l = lines[n - 1];
    if (n == 1 && l.substr(0, 3) == "\xEF\xBB\xBF") return refuse(1, "a byte-order mark, which the format has not");
    if (const std::string fault = LineFault(l); !fault.empty()) return refuse(n, fault);
    bool yes = false;
    switch (n) {
      case 1:
        // 1.x: this door reads every 1.x, whose additions it may ignore.
        if (l.size() < 3 || l.substr(0, 2) != "1." || !IsDigits(l.substr(2), 4))
          return refuse(1, "format " + (l.empty() ? std::string("missing") : BbsdevToCp437(l.substr(0, 20))) +
                               ", this door reads 1.x");
        break;
      case 2:
        comm = CommType(l);
        if (comm == Comm::Elsewhere)
          return refuse(2, "communications type " + UpcaseText(BbsdevToCp437(l)) + " is not available on Linux");
        if (comm == Comm::Unknown)
          return refuse(2, "communications type " + Quoted(l) + " is none of local, stdio, socket and serial");
        f.comm = comm == Comm::Local ? StatedComm::Local : comm == Comm::Stdio ? StatedComm::Stdio : StatedComm::Handle;
        f.handleType = comm == Comm::Serial ? 1 : comm == Comm::Socket ? 2 : 0;
        break;
      case 3:
        if (comm == Comm::Local || comm == Comm::Stdio) {
          if (!l.empty())
            return refuse(3, "a parameter " + Quoted(l) + " for " + (comm == Comm::Local ? "local" : "stdio") +
                                 ", which takes none");
        } else if (l.empty()) {
          return refuse(3, std::string("no descriptor number for ") + (comm == Comm::Socket ? "socket" : "serial"));
        } else if (!WholeNumber(l, 0, 1 << 20, f.handle)) {
          return refuse(3, "descriptor " + Quoted(l) + " is not a number from 0 to " + std::to_string(1 << 20));
        }
        break;
      case 4:
        if (l.empty()) return refuse(4, "no alias");
        if (l.front() == ' ' || l.back() == ' ') return refuse(4, "blanks around the alias " + Quoted(l));
        f.alias = l;
        break;
      case 5:
        if (l.empty()) return refuse(5, "no user key");
        f.key = l;
        break;
      case 6:
        if (!WholeNumber(l, 1, 999, f.columns))
          return refuse(6, "screen width " + Quoted(l) + " is not a number from 1 to 999");
        break;
      case 7:
        if (!WholeNumber(l, 1, 999, f.rows))
          return refuse(7, "screen height " + Quoted(l) + " is not a number from 1 to 999");
        break;
      case 8:
        if (!YesNo(l, f.ansi)) return refuse(8, "ANSI " + Quoted(l) + " is neither Y nor N");
        break;
      case 9:
        // RIP graphics the kit does not draw; a caller who has them gets ANSI.
        if (!YesNo(l, yes)) return refuse(9, "RIP " + Quoted(l) + " is neither Y nor N");
        break;
      case 10:
        if (!l.empty() && !VersionNumber(l))
          return refuse(10, "CTerm version " + Quoted(l) + " is not a version number");
        f.cterm = l;
        break;
      case 11:
        f.logoffGiven = !l.empty();
        if (f.logoffGiven && !Rfc3339(l, f.logoff))
          return refuse(11, "logoff time " + Quoted(l) + " is not an RFC 3339 time such as 2026-08-29T20:00:00Z");
        break;
      case 12: {
        if (l.empty()) return refuse(12, "no character set");
        CharsetKind kind;
        std::string why;
        if (!CharsetLookUp(l, kind, why)) return refuse(12, "character set " + Quoted(l) + ": " + why);
        f.charset = l;
        break;
      }
      case 13:
        if (!l.empty() && !LanguageTag(l)) return refuse(13, "language " + Quoted(l) + " is not a BCP 47 tag");
        f.language = l;
        break;
      case 14: f.software = l; break;
      case 15: f.board = l; break;
      case 16: f.sysop = l; break;
      case 17:
        if (SameLetters(l, "sysop") || SameLetters(l, "cosysop"))
          f.access = SysopAccessLevel;  // the highest the kit knows
        else if (!WholeNumber(l, 0, 65535, f.access))
          return refuse(17, "access level " + Quoted(l) + " is neither a number from 0 to 65535 nor sysop or cosysop");
        break;
      case 18:
        if (!WholeNumber(l, 1, 255, f.node)) return refuse(18, "node " + Quoted(l) + " is not a number from 1 to 255");
        break;
      case 19:
        if (!YesNo(l, f.display)) return refuse(19, "operator-side display " + Quoted(l) + " is neither Y nor N");
        break;
      default: break;
    }
  }
  if (lines.size() > LinesInFile) return refuse(LinesInFile + 1, "more than the format's 19 lines");
  return true;
}

void Apply(const BbsdevFields& f) {
  Session.HostComm = f.comm;
  Session.LocalMode = f.comm == StatedComm::Local;
  Session.PortNumber = Session.LocalMode ? 0 : 1;
  Session.InheritedHandle = f.comm == StatedComm::Handle ? int(f.handle) : -1;
  Session.InheritedCommType = f.comm == StatedComm::Handle ? f.handleType : 0;
  // Only beside a caller on a handed-over line does it say whose our terminal is.
  Session.HostDisplay = f.comm == StatedComm::Handle ? (f.display ? 1 : 2) : 0;
  Session.UserAlias = CutTo(BbsdevToCp437(f.alias), 60);
  SplitAtFirstSpace(Session.UserAlias, Session.UserFirstName, Session.UserLastName);
  Session.UserKey = f.key;
  Session.CallerColumns = uint16_t(f.columns);
  Session.CallerRows = uint16_t(f.rows);
  Session.GraphicsLevel = f.ansi ? 3 : 1;
  Session.CtermVersion = f.cterm;
  if (f.logoffGiven) {
    const int64_t left = f.logoff - Platform.timeOfDay().unixSeconds;
    Session.TimeLeft = int16_t(left <= 0 ? 0 : left / 60 > 32767 ? 32767 : left / 60);
  } else {
    // No limit from the host: the site's own (MAXTIME), as ReadDropFile caps.
    Session.TimeLeft = int16_t(Session.MaxTime > 32767 ? 32767 : Session.MaxTime);
  }
  Session.CallerCharset = f.charset;
  Session.Language = f.language;
  Session.BbsSoftware = CutTo(BbsdevToCp437(f.software), 70);
  if (!f.board.empty()) Session.BbsName = CutTo(BbsdevToCp437(f.board), 70);
  if (!f.sysop.empty()) {
    std::string first, last;
    SplitAtFirstSpace(BbsdevToCp437(f.sysop), first, last);
    Session.SysopFirstName = CutTo(first, 30);
    Session.SysopLastName = CutTo(last, 30);
  }
  Session.AccessLevel = uint16_t(f.access);
  Session.NodeNumber = uint8_t(f.node);
  Session.BaudRate = 0;  // the format gives no speed: the line is not paced
  Session.UserRecordNumber = -1;
}

}  // namespace

std::string BbsdevToCp437(std::string_view utf8) {
  std::string out;
  for (size_t at = 0; at < utf8.size();) {
    char32_t code;
    const size_t before = at;
    if (!NextCodePoint(utf8, at, code)) {
      out += '?';
      at = before + 1;
      continue;
    }
    // The PC's pictures of control codes would reach a terminal as the codes.
    const uint8_t c = code < 0x80 ? uint8_t(code) : UnicodeToCp437(code);
    out += char(c < 0x20 || c == 0x7F ? '?' : c);
  }
  return out;
}

void ReadBbsdevDrp() {
  ConsoleWriteLn("Opening \"BBSDEV.DRP\".");
  const std::string named = EnvGet("BBSDEV_DRP");
  if (!named.empty() && named.front() != '/')
    StartupError("Cannot load BBSDEV.DRP: BBSDEV_DRP=" + Plain(named) + " is not an absolute path");
  const std::string path = BbsdevDropPath();
  std::string text, why;
  switch (SmallFileRead(path, FileBytes, text, why)) {
    case SmallFileStatus::Read: break;
    case SmallFileStatus::Missing: StartupError("Cannot load BBSDEV.DRP: " + Plain(path) + ": no such file");
    case SmallFileStatus::NotRegular: StartupError("Cannot load BBSDEV.DRP: " + Plain(path) + " is not a regular file");
    case SmallFileStatus::Unreadable: StartupError("Cannot load BBSDEV.DRP: " + Plain(path) + ": " + why);
  }
  BbsdevFields fields;
  Refusal refusal;
  if (!ParseBbsdev(text, fields, refusal))
    StartupError("BBSDEV.DRP line " + std::to_string(refusal.line) + ": " + refusal.why);
  // Unreachable for a file past the bound (it has a line too long or too
  // many lines before it), kept so that no cut file is ever taken.
  if (text.size() > FileBytes) StartupError("BBSDEV.DRP: larger than " + std::to_string(FileBytes) + " bytes");
  Apply(fields);
}

#include "doorkit/door_log.h"

#include <algorithm>
#include <cstdio>

#include "doorkit/door_time.h"
#include "platform/files/files.h"
#include "platform/files/log_file.h"
#include "platform/line/line.h"
#include "platform/process/process.h"
#include "platform/terminal/console.h"
#include "platform/terminal/terminal.h"

namespace {

std::string CallerName() {
  return Session.UserLastName.empty() ? Session.UserFirstName
                                      : Session.UserFirstName + " " + Session.UserLastName;
}

std::string LineText() {
  if (Session.LocalMode) return "local";
  if (Session.PortNumber == 0) return "no port";
  // Appended piece by piece: GCC 12 at -O3 misreads "literal" + string&& as overlapping copies.
  std::string text = "COM";
  text += std::to_string(Session.PortNumber);
  if (const std::string spec = LineConnectionSpec(Session.PortNumber); !spec.empty()) {
    text += ' ';
    text += spec;
  }
  if (Session.BaudRate != 0) {
    text += ' ';
    text += std::to_string(Session.BaudRate);
    text += " bps";
  }
  if (!Session.PortOpen) text += " (not open)";
  return text;
}

}  // namespace

// The log is for people, in UTF-8. Names and answers are CP437 and are
// translated (MÜLLER stays MÜLLER); what is well-formed UTF-8 already (a
// path on this machine, a name a host wrote in UTF-8) stays as it is.
// Control characters, the C1 ones too, are shown as '?': the log is safe
// to print on any terminal.
std::string DoorLogText(std::string_view event) {
  std::string out;
  out.reserve(event.size());
  for (size_t i = 0; i < event.size();) {
    char32_t u = 0;
    const size_t length = Utf8Character(event.substr(i), u);
    if (length == 0) {
      const uint8_t b = uint8_t(event[i++]);
      out += b == 0x7F ? std::string("?") : Cp437ToUtf8(b);
    } else if (u < 0x20 || (u >= 0x7F && u < 0xA0)) {
      out += '?';
      i += length;
    } else {
      out.append(event.substr(i, length));
      i += length;
    }
  }
  return out;
}

namespace {

bool ContinuationByte(char c) { return (uint8_t(c) & 0xC0) == 0x80; }

// Takes out the middle of text[from, to), so that `excess` bytes and more
// go, and puts "..." in its place; never inside a UTF-8 character.
void CutMiddle(std::string& text, size_t from, size_t to, size_t excess) {
  constexpr std::string_view Mark = "...";
  const size_t keep = to - from > excess + Mark.size() ? to - from - excess - Mark.size() : 0;
  size_t cutFrom = from + keep / 2;
  size_t cutTo = to - (keep - keep / 2);
  while (cutFrom > from && ContinuationByte(text[cutFrom])) --cutFrom;
  while (cutTo < to && ContinuationByte(text[cutTo])) ++cutTo;
  text.replace(cutFrom, cutTo - cutFrom, Mark);
}

// A line over the limit gives way in its middle, never at its end: the
// longest word (a path, as a rule) first, keeping its start and its file
// name, else the middle of the event, so that an end line still ends with
// its exit code.
void FitLine(std::string& line, size_t eventStart, size_t limit) {
  if (line.size() <= limit) return;
  const size_t excess = line.size() - limit;
  constexpr size_t WordKept = 24;  // of a path cut short: enough to tell where it was
  size_t wordFrom = eventStart, wordTo = eventStart;
  for (size_t at = eventStart; at < line.size();) {
    const size_t end = std::min(line.find(' ', at), line.size());
    if (end - at > wordTo - wordFrom) wordFrom = at, wordTo = end;
    at = end + 1;
  }
  if (wordTo - wordFrom >= excess + 3 + WordKept)
    CutMiddle(line, wordFrom, wordTo, excess);
  else
    CutMiddle(line, eventStart, line.size(), excess);
}

void WriteEndLine() {
  // A refused file's reason, on the line before the end it caused.
  if (!ProgramEndWhy().empty()) DoorLog(ProgramEndWhy());
  DoorLog("end: " + DoorEndText() + ", exit code " + std::to_string(ProgramExitCode()));
}

}  // namespace

std::string DoorLogLine(const TimeOfDay& when, std::string_view event) {
  char stamp[48];
  std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d:%02d ", when.year, when.month, when.day,
                when.hour, when.minute, when.second);
  std::string line = stamp;
  line += Session.LogLocal ? std::string("local") : "node " + std::to_string(Session.NodeNumber);
  line += ' ';
  const size_t eventStart = line.size();
  line += DoorLogText(event);
  FitLine(line, eventStart, DoorLogLineMax - 1);
  return line + "\n";
}

void DoorLog(std::string_view event) {
  if (Session.LogFile.empty() || Session.LogFailed) return;
  std::string why;
  const int error = LogFileAppend(ResolveDosPath(Session.LogFile), DoorLogLine(Platform.timeOfDay(), event), why);
  if (error == DosError::None) return;
  // Once, and for the sysop only; the door goes on as if there were no log.
  Session.LogFailed = true;
  const ConsoleWritingAs report(ConsoleText::Report);
  ConsoleWriteLn("Door log not written (" + DosErrorText(error) + "): " + Session.LogFile);
  if (!why.empty()) ConsoleWriteLn(why);
}

void DoorLogNoteDropFile(std::string pathFound) { Session.LogDropFile = std::move(pathFound); }

std::string DoorLogDropFile() {
  switch (Session.BbsKind) {
    case BbsType::Maint: return "maintenance logon";
    case BbsType::Local: return "local logon";
    case BbsType::Sysop: return "sysop logon";
    default: break;
  }
  return Session.LogDropFile;
}

void DoorLogStart() {
  DoorLog("start: " + CallerName() + ", " + DoorLogDropFile() + ", " + LineText() + ", " +
          std::to_string(DoorTimeLeft()) + " min left");
}

void DoorLogEnd(DoorEndReason reason, std::string detail) {
  if (Session.EndReason != DoorEndReason::None) return;
  Session.EndReason = reason;
  Session.EndDetail = std::move(detail);
}

std::string DoorEndText() {
  switch (Session.EndReason) {
    case DoorEndReason::CarrierLost: return Session.LineError.empty() ? "carrier lost" : "carrier lost, " + Session.LineError;
    case DoorEndReason::TimeLimit: return "time limit";
    case DoorEndReason::Inactivity: return "inactivity, " + Session.EndDetail;
    case DoorEndReason::StartupError: return "start-up error, " + Session.EndDetail;
    case DoorEndReason::None: break;
  }
  if (!ProgramEndNote().empty()) return ProgramEndNote();
  const int code = ProgramExitCode();
  if (code == 0) return "normal";
  if (code == ExitBrokenOff) return "broken off";
  return "Runtime error " + std::to_string(code) + ": " + DosErrorText(code);
}

void DoorLogInstallEnd() { ProgramAddExitStep(WriteEndLine); }

void DoorLogOpenLocal(std::string logFile) {
  Session.LogLocal = true;
  Session.LogFile = std::move(logFile);
  DoorLogInstallEnd();
}

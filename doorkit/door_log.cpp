#include "doorkit/door_log.h"

#include <cstdio>

#include "doorkit/control_file.h"
#include "doorkit/door_time.h"
#include "doorkit/drop_files.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/line.h"
#include "platform/log_file.h"
#include "platform/process.h"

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
  line += event;
  // A name or a typed answer may hold anything; the log stays plain text
  // that is safe to print on a terminal, also one that takes bytes 80h-9Fh
  // as control codes (9Bh starts a sequence there, as ESC [ does).
  for (char& c : line) {
    const unsigned char b = static_cast<unsigned char>(c);
    if (b < 32 || b == 127 || (b >= 0x80 && b <= 0x9F)) c = '?';
  }
  if (line.size() > DoorLogLineMax - 1) line.resize(DoorLogLineMax - 1);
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

std::string DoorLogDropFile() {
  switch (Session.BbsKind) {
    case BbsType::Maint: return "maintenance logon";
    case BbsType::Local: return "local logon";
    case BbsType::Sysop: return "sysop logon";
    default: break;
  }
  return DropFileRealPath();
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

void DoorLogOpenLocal(std::string_view controlFileName) {
  Session.LogLocal = true;
  Session.LogFile = ControlFileLogPath(controlFileName);
  DoorLogInstallEnd();
}

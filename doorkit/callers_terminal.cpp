#include "doorkit/callers_terminal.h"

#include "comm/comm_port.h"
#include "doorkit/control_file.h"
#include "doorkit/session.h"
#include "doorkit/utf8_probe.h"
#include "platform/line/line.h"
#include "platform/line/line_charset.h"
#include "platform/line/line_terminal.h"
#include "platform/process/process.h"

namespace {

constexpr int DefaultColumns = 80;
constexpr int DefaultRows = 24;

// The line's view of the caller's terminal, with what he sent so far taken in.
LineTerminalFacts LineFacts() {
  if (Session.LocalMode || Session.PortNumber == 0) return {};
  LinePoll(Session.PortNumber);
  return LineCallerTerminal(Session.PortNumber);
}

void UseCharset(CharsetKind kind, const std::string& name) {
  // The probe's last bytes leave in the set they were sent for.
  CommFlushOutput();
  LineSetCharset(Session.PortNumber, kind, name);
  Session.CallerUtf8 = kind == CharsetKind::Utf8;
}

}  // namespace

// Nobody on line: the screen is the kit's own window on the sysop's terminal.
int DoorCallerColumns() {
  if (Session.LocalMode) return DefaultColumns;
  if (const int told = LineFacts().columns; told > 0) return told;
  return Session.CallerColumns > 0 ? Session.CallerColumns : DefaultColumns;
}

int DoorCallerRows() {
  if (Session.LocalMode) return DefaultRows;
  if (const int told = LineFacts().rows; told > 0) return told;
  return Session.CallerRows > 0 ? Session.CallerRows : DefaultRows;
}

int DoorCallerRowsStated() {
  if (Session.LocalMode || Session.PortNumber == 0) return 0;
  if (const int told = LineCallerTerminal(Session.PortNumber).rows; told > 0) return told;
  return Session.BbsKind == BbsType::Bbsdev ? Session.CallerRows : 0;
}

std::string DoorTerminalTold() { return LineFacts().type; }

std::string DoorTerminalStated() {
  return Session.CtermVersion.empty() ? std::string() : "CTerm " + Session.CtermVersion;
}

std::string DoorTerminalType() {
  std::string told = DoorTerminalTold();
  return told.empty() ? DoorTerminalStated() : told;
}

void DoorChooseCharset() {
  Session.CallerUtf8 = false;
  if (Session.LocalMode || !Session.PortOpen) return;
  // A setting wins over the drop file, as for the line itself.
  if (LineCallerTerminal(Session.PortNumber).utf8) {
    Session.CallerUtf8 = true;
    return;
  }
  CharsetKind stated = CharsetKind::Cp437;
  std::string why;
  if (!Session.CallerCharset.empty() && !CharsetLookUp(Session.CallerCharset, stated, why))
    StartupError("The caller's character set " + Session.CallerCharset + ": " + why);
  if (stated != CharsetKind::Utf8) {
    const bool ask = LineParseSpec(LineConnectionSpec(Session.PortNumber)).autoUtf8 || EnvGet("HINGEWAY_UTF8") == "auto";
    if (ask && DoorProbeUtf8()) stated = CharsetKind::Utf8;
  }
  if (stated != CharsetKind::Cp437) UseCharset(stated, Session.CallerCharset);
}

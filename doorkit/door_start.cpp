#include "doorkit/door_start.h"

#include "ansi/ansi.h"
#include "comm/comm_port.h"
#include "comm/uart.h"
#include "doorkit/callers_terminal.h"
#include "doorkit/console_utils.h"
#include "doorkit/control_file.h"
#include "doorkit/door_input.h"
#include "doorkit/door_io.h"
#include "doorkit/door_log.h"
#include "doorkit/drop_files.h"
#include "doorkit/hot_keys.h"
#include "doorkit/session.h"
#include "doorkit/supervision.h"
#include "platform/line/line.h"
#include "platform/platform.h"
#include "platform/process/process.h"
#include "platform/terminal/console.h"
#include "platform/terminal/terminal.h"

namespace {

// The sysop himself is at the keyboard: the terminal the door was started
// from is his.
void GiveTerminalToSysop() {
  CallerRequest request;
  request.sysopAtKeyboard = true;
  Platform.takePlacement(Platform.placeCaller(request));
}

// Where the caller is, decided once the drop file is read: from what it
// says and from what the host handed over and the sysop set. No line for a
// caller on line stops the door.
void PlaceCaller() {
  const CallerPlacement placement = Platform.placeCaller(DropFileCallerRequest());
  if (!placement.error.empty()) StartupError(placement.error);
  if (!placement.note.empty()) DoorLog("note: " + placement.note);
  // A drop file that says local can still have its caller on standard input
  // and output, when the sysop named them for him.
  Session.LocalMode = !placement.callerOnLine;
  if (placement.callerOnLine) Session.PortNumber = uint8_t(placement.port);
  Platform.takePlacement(placement);
}

// A line that could not be opened: why, on the sysop's screen and in the
// door log's end line. The caller's side goes on as the port says.
void ReportLineNotOpened() {
  if (Session.LocalMode || LineIsOpen(Session.PortNumber)) return;
  Session.LineError = LineLastError(Session.PortNumber);
  if (Session.LineError.empty()) return;
  const ConsoleWritingAs report(ConsoleText::Report);
  ConsoleWriteLn("COM" + std::to_string(Session.PortNumber) + ": " + Session.LineError);
}

// A line setting the door cannot take as written (an option word it does
// not know, a tcp: or listen: target without a usable port): the sysop's
// mistake, said at start, not met by the caller as the wrong character set
// or a line that is never there.
void RefuseBadLineSetting() {
  if (Session.LocalMode) return;
  const std::string error = LineParseSpec(LineConnectionSpec(Session.PortNumber)).error;
  if (!error.empty()) StartupError("HINGEWAY_COM" + std::to_string(Session.PortNumber) + ": " + error);
}

// Only a serial line could be driven by a FOSSIL: for a line named as a
// connection (a socket, tcp:, a pipe, standard input and output) the advice
// would mislead, and the reason line alone is said.
bool FossilCouldMatter() {
  const LineSpec spec = LineParseSpec(LineConnectionSpec(Session.PortNumber));
  return spec.device || spec.target.empty();
}

}  // namespace

CallerRequest DropFileCallerRequest() {
  CallerRequest request;
  request.line = Session.LocalMode ? DropLine::LocalMarker : DropLine::Remote;
  request.port = Session.PortNumber;
  request.dropFile = NodeDropFileName();
  request.handle = Session.BbsKind == BbsType::Door32 ? Session.InheritedHandle : -1;
  // BBSDEV.DRP states where the caller is, and whose our terminal is beside
  // a line it hands over.
  if (Session.BbsKind == BbsType::Bbsdev) {
    switch (Session.HostComm) {
      case StatedComm::Local: request.line = DropLine::StatedLocal; break;
      case StatedComm::Stdio: request.line = DropLine::StatedStdio; break;
      case StatedComm::Handle:
        request.line = DropLine::Remote;
        request.handle = Session.InheritedHandle;
        request.handleStated = true;
        request.display = Session.HostDisplay == 1 ? StatedDisplay::Present : StatedDisplay::Absent;
        break;
      case StatedComm::None: break;
    }
  }
  return request;
}

void DoorKitStartUp() {
  ConsoleReset();
  ConsoleUtilsInit();
  UartInit();
  CommInit();
  AnsiInit();
}

void ShowKitBanner() {
  if (Session.KitBannerOff) return;
  DoorWriteLn();
  DoorWriteLn("Hingeway Door Kit v1.0 - doors for Renegade and friends");
  DoorWriteLn("(c) The Hingeway developers; rebuilt for Linux BBS hosts");
  DoorWriteLn();
}

void DoorExit() {
  if (Session.PortOpen) {
    CommFlushOutput();
    ConsoleWriteLn("De-initializing fossil.");
    CommClose();
    Session.PortOpen = false;
  }
  ConsoleTextMode(Session.SavedVideoMode);
  ShowCursor();
  PlatformFlush();
}

void DoorStart(std::string_view controlFileName) {
  DoorOutputHooks.pageFull = ShowMorePrompt;
  Session.SavedVideoMode = uint16_t(ConsoleLastMode());
  Session.LocalAnsi = false;
  Session.ScreenRows = 25;
  ConsoleClrScr();
  ConsoleWindow(1, 1, 80, 24);
  Session.NodeNumber = 1;
  Session.HeldKey = 0;
  Session.PortOpen = false;
  ProgramAddExitStep(DoorExit);
  DoorLogInstallEnd();
  Session.StatusRedraw = true;
  InstallHotKeys();
  LoadControlFile(controlFileName);
  Session.ScreenRows = 25;
  if (Session.TallScreen) {
    ConsoleTextMode(ModeColour80 + ModeFont8x8);
    Session.ScreenRows = uint8_t(Console.rows);
  }
  ConsoleClrScr();
  ConsoleWindow(1, 1, 80, Session.ScreenRows - 1);
  SetLocalFore(7);
  SetLocalBack(0);
  const std::string first = ParamStr(1);
  if (first == "?" || first == "/?") {
    GiveTerminalToSysop();  // the sysop's own usage screen: no caller is on line
    HotKeyHelp();
    ProgramEnd(0);
  }
  const TimeOfDay now = Platform.timeOfDay();
  Session.StartHour = uint16_t(now.hour);
  Session.StartMinute = uint16_t(now.minute);
  Session.StartSecond = uint16_t(now.second);
  // The logons without a drop file are the sysop's at his keyboard; any other
  // start knows where its caller is once the drop file is read.
  if (LogonWithoutDropFile(Session.BbsKind)) {
    GiveTerminalToSysop();
    ReadDropFile();
  } else {
    ReadDropFile();
    PlaceCaller();
  }
  RefuseBadLineSetting();
  ShowSystemInformation();
  if (!Session.LocalMode) {
    if (Session.UseFossil)
      CommUseFossil();
    else
      CommUseInternal();
    CommOpen(Session.PortNumber);
    Session.PortOpen = CommOpenOk();
    CommSetBaud(Session.BaudRate);
  }
  if (Session.UseFossil && !Session.LocalMode && !CommOpenOk() && FossilCouldMatter()) {
    const ConsoleWritingAs report(ConsoleText::Report);
    ConsoleWriteLn();
    ConsoleWriteLn("Fossil was not initialized properly! You should change to INTERNAL");
    ConsoleWriteLn("communications routines.");
    ReportLineNotOpened();
    Platform.delay(1000);
  } else {
    ReportLineNotOpened();
  }
  // Before the first byte of text: his terminal may have to be asked first.
  DoorChooseCharset();
  DoorTextColor(7);
  DoorTextBackground(0);
  Session.MorePrompt = true;
  Session.LineCount = 1;
  Session.TimeAdjust = 0;
  ShowKitBanner();
  Session.UserFirstName = CutTo(UpcaseText(Session.UserFirstName), 30);
  Session.UserLastName = CutTo(UpcaseText(Session.UserLastName), 30);
  if (Session.NodeNumber == 0) Session.NodeNumber = 1;
  BindDoorOutput();
}

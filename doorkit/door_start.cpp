#include "doorkit/door_start.h"

#include "comm/comm_port.h"
#include "doorkit/console_utils.h"
#include "doorkit/control_file.h"
#include "doorkit/door_io.h"
#include "doorkit/door_log.h"
#include "doorkit/drop_files.h"
#include "doorkit/session.h"
#include "doorkit/supervision.h"
#include "platform/console.h"
#include "platform/line.h"
#include "platform/platform.h"
#include "platform/process.h"
#include "platform/terminal.h"

void ShowKitBanner() {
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
    TerminalClaimForSysop();  // the sysop's own usage screen: no caller is on line
    HotKeyHelp();
    ProgramEnd(0);
  }
  const TimeOfDay now = Platform.timeOfDay();
  Session.StartHour = uint16_t(now.hour);
  Session.StartMinute = uint16_t(now.minute);
  Session.StartSecond = uint16_t(now.second);
  // The logons without a drop file are the sysop's at his keyboard; any other
  // start knows its caller's line once the drop file is read and the port
  // opened (the line layer decides then whose standard input and output are).
  if (LogonWithoutDropFile(Session.BbsKind)) TerminalClaimForSysop();
  ReadDropFile();
  if (Session.LocalMode)
    TerminalClaimForSysop();
  else
    LineDecideTerminal(Session.PortNumber);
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
  if (Session.UseFossil && !Session.LocalMode && !CommOpenOk()) {
    ConsoleWriteLn();
    ConsoleWriteLn("Fossil was not initialized properly! You should change to INTERNAL");
    ConsoleWriteLn("communications routines.");
    Platform.delay(1000);
  }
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

// A door as DoorStart leaves it, for the supervision tests: JOHN SMITH in
// "Tumblerock" on node 1 with 30 minutes from 10:00:00, status line on in
// black on light grey, the kit's hot keys installed.
#pragma once
#include <string>

#include "comm/comm_port.h"
#include "doorkit/door_io.h"
#include "doorkit/hot_keys.h"
#include "doorkit/session.h"
#include "doorkit/supervision.h"
#include "platform/terminal/console.h"
#include "tests/support/fake_platform.h"

inline void OpenSupervisedDoor() {
  HingewayResetForTest();
  FakeSetTime(10, 0, 0);
  Session.LocalMode = true;
  Session.AnsiEnabled = true;
  Session.LocalColour = true;
  Session.StatusLineOn = true;
  Session.StatusForeground = 0;
  Session.StatusBackground = 7;
  Session.StatusRedraw = true;
  Session.ScreenRows = 25;
  Session.UserFirstName = "JOHN";
  Session.UserLastName = "SMITH";
  Session.ProgramName = "Tumblerock";
  Session.NodeNumber = 1;
  Session.TimeLeft = 30;
  Session.StartHour = 10;
  Session.StartMinute = 0;
  Session.StartSecond = 0;
  Session.MorePrompt = true;
  Session.LineCount = 1;
  Session.PortNumber = 1;
  ConsoleWindow(1, 1, 80, 24);
  SetLocalFore(7);
  SetLocalBack(0);
  InstallHotKeys();
  BindDoorOutput();
}

// The caller on the recording FOSSIL.
inline void MakeDoorRemote() {
  Session.LocalMode = false;
  CommUseFossil();
  CommOpen(1);
  Session.PortOpen = CommOpenOk();
}

// The text of columns from..to (1-based, inclusive) of a row.
inline std::string ScreenCells(int row, int from, int to) {
  std::string text;
  for (int x = from; x <= to; ++x) text += char(ConsoleCharAt(x, row));
  return text;
}

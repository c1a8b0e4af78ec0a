#include "doorkit/supervision.h"

#include <algorithm>
#include <string>
#include <vector>

#include "comm/comm_port.h"
#include "doorkit/console_utils.h"
#include "doorkit/door_io.h"
#include "doorkit/door_log.h"
#include "doorkit/door_time.h"
#include "doorkit/drop_files.h"
#include "doorkit/session.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/platform.h"
#include "platform/process.h"
#include "platform/terminal.h"

namespace {

// The letter each ALT combination stands for, by the scan code the keyboard
// reports: Q-P 16-25, A-L 30-38, Z-M 44-50; 0 for no letter.
constexpr char ScanLetters[51] = {
    0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,    // 0-15
    'Q', 'W', 'E', 'R', 'T', 'Y', 'U', 'I', 'O', 'P',                                // 16-25
    0,   0,   0,   0,                                                                // 26-29
    'A', 'S', 'D', 'F', 'G', 'H', 'J', 'K', 'L',                                     // 30-38
    0,   0,   0,   0,   0,                                                           // 39-43
    'Z', 'X', 'C', 'V', 'B', 'N', 'M',                                               // 44-50
};

struct KitHotKey {
  char letter;
  const char* label;
  void (*action)();
};
constexpr KitHotKey KitHotKeys[] = {
    {'C', "Forced Chat", SysopChat},
    {'D', "Drop To Dos", DropToDos},
    {'H', "Help", HotKeyHelp},
    {'I', "System Info", ShowSystemInformation},
};

constexpr int StatusRefreshPasses = 1000;
constexpr int ClockColumn = 70;
// The clock may reach column 79 but not 80: a character in the last cell of
// the whole-screen window would scroll the screen.
constexpr size_t ClockWidth = 10;
constexpr int ChatWrapColumn = 76;
constexpr uint32_t IdleWithoutClockMs = 1000;

// An idle caller is warned a minute before the end, or half way when the
// whole wait is two minutes or less (0: a one-second limit has no warning).
constexpr uint32_t InactivityWarningLead = 60;

uint32_t InactivityWarningAt(uint32_t limit) {
  return limit > 2 * InactivityWarningLead ? limit - InactivityWarningLead : limit / 2;
}

// How long the key wait has gone without a key from either side. Only the
// wait counts: the door's own pauses and output are not the caller's idling.
struct IdleWatch {
  uint64_t sinceMs = 0;
  bool warned = false;
};

IdleWatch IdleFromNow() { return {Platform.timeOfDay().steadyMs, false}; }

// Warns the caller once, then ends the door the way the time limit does.
void WatchInactivity(IdleWatch& watch) {
  const uint32_t limit = Session.InactivitySeconds;
  if (limit == 0) return;
  const uint64_t idleMs = Platform.timeOfDay().steadyMs - watch.sinceMs;
  const uint32_t warnAt = InactivityWarningAt(limit);
  if (!watch.warned && warnAt > 0 && idleMs >= uint64_t(warnAt) * 1000) {
    watch.warned = true;
    const uint32_t left = limit - warnAt;
    DoorWriteLn();
    DoorWriteLn("(*** Still there? Press a key within " + std::to_string(left) +
                (left == 1 ? " second" : " seconds") + " or the door closes ***)");
  }
  if (idleMs >= uint64_t(limit) * 1000) {
    DoorLogEnd(DoorEndReason::Inactivity, "no key for " + std::to_string(limit) + " seconds");
    ShowCursor();
    DoorWriteLn("(*** Inactivity timeout, returning to BBS ***)");
    DoorWriteLn();
    ProgramEnd(0);
  }
}

// How long a key wait may sleep: until the time of day reaches its next second
// (when the status clock changes), or a second when no clock is kept.
uint32_t IdleMs() {
  if (!Session.StatusLineOn) return IdleWithoutClockMs;
  const TimeOfDay now = Platform.timeOfDay();
  return uint32_t(1000 - now.hundredths * 10);
}

void DrawStatusFixedPart(int row) {
  ConsoleGotoXY(1, row);
  ConsoleClrEol();
  ConsoleWrite(CutTo(Session.UserFirstName, 30) + " " + CutTo(Session.UserLastName, 30));
  const std::string title = CutTo(Session.ProgramName, 60) + " - Node " + std::to_string(Session.NodeNumber);
  ConsoleGotoXY(40 - int(title.size()) / 2, row);
  ConsoleWrite(title);
}

// A local key, an extended key read whole (0 and its scan code).
uint8_t ReadLocalKeyWhole() {
  const uint8_t key = KeyboardReadKey();
  if (key == 0 && KeyboardKeyPressed()) KeyboardReadKey();
  return key;
}

}  // namespace

void CarrierLost() {
  constexpr const char* reason = "Carrier Dropped, returning to BBS.";
  DoorLogEnd(DoorEndReason::CarrierLost);
  ConsoleWriteLn();
  ConsoleWriteLn(reason);
  // The exit step clears the screen: the sysop still reads why the door ended.
  TerminalSetFarewell(reason);
  ProgramEnd(0);
}

bool SysopHasTerminal() { return !KeyboardEnded() && Platform.sysopHasTerminal(); }

uint8_t WaitForKey() { return WaitForKeyUntil(NoKeyDeadline); }

uint8_t WaitForKeyUntil(uint64_t deadlineMs) {
  int passes = 0;
  bool clockDue = false;  // redraw the clock: the wait slept, or a sysop's key may have changed it
  IdleWatch idle = IdleFromNow();
  Session.LastKeyRemote = false;
  for (;;) {
    // A local door whose keyboard has ended has lost its only caller.
    if (Session.LocalMode ? KeyboardEnded() : !CommCarrierPresent()) CarrierLost();

    uint8_t key = 0;
    bool remote = false;
    bool took = false;
    // The sysop's key wins a pass; a caller's byte is only taken when the
    // sysop typed nothing, so it waits in the port for the next pass instead
    // of being lost.
    if (KeyboardKeyPressed()) {
      took = true;
      key = KeyboardReadKey();
      if (key == 0 && KeyboardKeyPressed()) {
        key = KeyboardReadKey();
        DispatchHotKey(key);
        if (key == Scan::Up) {
          Session.TimeAdjust = int16_t(Session.TimeAdjust + 2);
          key = 0;
        } else if (key == Scan::Down) {
          Session.TimeAdjust = int16_t(Session.TimeAdjust - 2);
          key = 0;
        }
        // The time changed, or a hot key put back a screen with an old clock.
        clockDue = true;
      }
      // The sysop's keys count as activity, and so does a hot key's whole run.
      idle = IdleFromNow();
    } else if (!Session.LocalMode && PollRemote(key)) {
      took = true;
      remote = true;
      idle = IdleFromNow();
    }

    if (Session.StatusLineOn) {
      ++passes;
      if (passes == 1 || clockDue) UpdateStatusLine();
      if (passes == StatusRefreshPasses) passes = 0;
    }
    clockDue = false;

    if (key != 0) {
      Session.LastKeyRemote = remote;
      return key;
    }
    if (!took) {
      WatchInactivity(idle);
      uint32_t sleepMs = IdleMs();
      if (deadlineMs != NoKeyDeadline) {
        const uint64_t now = Platform.timeOfDay().steadyMs;
        if (now >= deadlineMs) return 0;
        sleepMs = uint32_t(std::min<uint64_t>(sleepMs, deadlineMs - now));
      }
      Platform.idle(sleepMs);
      clockDue = true;
    }
  }
}

void UpdateStatusLine() {
  const int row = Session.ScreenRows;
  const int column = ConsoleWhereX();
  const int line = ConsoleWhereY();
  HideCursor();
  ConsoleWindow(1, 1, ConsoleColumns, row);
  const int fore = Session.LocalFore;
  const int back = Session.LocalBack;
  SetLocalFore(Session.StatusForeground);
  SetLocalBack(Session.StatusBackground);
  if (Session.StatusRedraw) {
    DrawStatusFixedPart(row);
    Session.StatusRedraw = false;
  }

  const TimeOfDay now = Platform.timeOfDay();
  const Elapsed e = ElapsedSince(Session.StartHour, Session.StartMinute, Session.StartSecond,
                                 now.hour, now.minute, now.second);
  const int minutes = Session.TimeLeft - 1 + Session.TimeAdjust - (e.hours * 60 + e.minutes);
  const int seconds = 60 - e.seconds;  // 60 down to 1
  const std::string clock = std::to_string(minutes) + ":" + std::to_string(seconds) + "   ";
  ConsoleGotoXY(ClockColumn, row);
  ConsoleWrite(std::string_view(clock).substr(0, ClockWidth));

  if (DoorTimeLeft() < 1) {
    // Still on the status row in the status colours: the message starts there.
    constexpr const char* reason = "(*** Time limit exceeded ***)";
    DoorLogEnd(DoorEndReason::TimeLimit);
    ShowCursor();
    DoorWriteLn(reason);
    DoorWriteLn();
    TerminalSetFarewell(reason);
    ProgramEnd(0);
  }
  SetLocalFore(fore);
  SetLocalBack(back);
  ConsoleWindow(1, 1, ConsoleColumns, row - 1);
  ConsoleGotoXY(column, line);
  ShowCursor();
}

void InstallHotKeys() {
  for (HotKeyEntry& entry : Session.HotKeyTable) entry = HotKeyEntry{};
  for (const KitHotKey& k : KitHotKeys) {
    HotKeyEntry& entry = Session.HotKeyTable[k.letter - 'A'];
    entry.action = k.action;
    entry.hasLabel = true;
    entry.label = k.label;
  }
}

void DispatchHotKey(uint8_t& scanCode) {
  if (scanCode < 1 || scanCode > 50) return;
  const char letter = ScanLetters[scanCode];
  if (letter == 0) return;
  void (*action)() = Session.HotKeyTable[letter - 'A'].action;
  if (!action) return;
  action();
  scanCode = 0;
}

void SysopChat() {
  DoorWriteLn();
  DoorTextColor(12);
  DoorWriteLn("Chat mode enabled. ESC exits.");
  DoorTextColor(9);
  bool sideRemote = false;
  int wrapColumn = 0;  // column after the line's last space; 0: none yet
  std::string word;    // typed since that space
  uint8_t key = 0;
  while (key != 27) {
    key = DoorReadKey();
    if (Session.LastKeyRemote != sideRemote) {
      DoorTextColor(Session.LastKeyRemote ? 14 : 9);
      sideRemote = Session.LastKeyRemote;
    }
    DoorWrite(std::string(1, char(key)));
    switch (key) {
      case 8:
        DoorWrite(" \b");
        if (!word.empty()) word.pop_back();
        break;
      case 13:
        DoorWrite("\n");
        wrapColumn = 0;
        word.clear();
        break;
      case 32:
        wrapColumn = ConsoleWhereX();
        word.clear();
        break;
      default:
        word += char(key);
        break;
    }
    if (ConsoleWhereX() >= ChatWrapColumn) {
      if (wrapColumn == 0) {
        DoorWriteLn();
      } else {
        // Each step moves one column left; the bound keeps a cursor that
        // cannot move from looping.
        for (int i = 0; i < ConsoleColumns && ConsoleWhereX() > wrapColumn; ++i) DoorWrite("\b \b");
        DoorWriteLn();
        DoorWrite(word);
      }
    }
  }
  DoorTextColor(7);
}

void DropToDos() {
  DoorWriteLn();
  DoorWriteLn("Sysop dropping to Dos, please stand-by....");
  DropToShell();
}

void DropToShell() {
  if (!SysopHasTerminal()) return;
  SaveScreen();
  if (!Session.LocalMode) {
    CommClose();
    Session.PortOpen = false;
  }
  // The interpreter COMSPEC names, else the sysop's SHELL, else /bin/sh:
  // each tried in turn until one starts.
  std::vector<std::string> candidates;
  for (const std::string& program : {EnvGet("COMSPEC"), EnvGet("SHELL"), std::string("/bin/sh")})
    if (!program.empty()) candidates.push_back(program);
  Platform.runCommandInterpreter(candidates);
  if (!Session.LocalMode) {
    CommOpen(Session.PortNumber);
    Session.PortOpen = CommOpenOk();
  }
  RestoreScreen();
}

void HotKeyHelp() {
  DoorWriteLn();
  DoorWriteLn("Sysop using system, please stand-by....");
  SaveScreen();
  ConsoleClrScr();
  const int fore = Session.LocalFore;
  const int back = Session.LocalBack;

  constexpr std::string_view title = "Hingeway Hot-Key Help Info";
  constexpr size_t inside = 30;
  const size_t left = (inside - title.size()) / 2;
  SetLocalFore(14);
  ConsoleWriteLn("\xDA" + std::string(inside, '\xC4') + "\xBF");
  std::string middle(inside + 2, ' ');  // built in place: GCC 12 at -O3 misreads a chain of + here (-Wrestrict)
  middle.front() = middle.back() = '\xB3';
  middle.replace(1 + left, title.size(), title);
  ConsoleWriteLn(middle);
  ConsoleWriteLn("\xC0" + std::string(inside, '\xC4') + "\xD9");
  ConsoleWriteLn();

  SetLocalFore(11);
  ConsoleWrite("UP-ARR: ");
  SetLocalFore(7);
  ConsoleWriteLn("Time limit + 2");
  SetLocalFore(11);
  ConsoleWrite("DN-ARR: ");
  SetLocalFore(7);
  ConsoleWriteLn("Time limit - 2");
  for (int i = 0; i < 26; ++i) {
    const HotKeyEntry& entry = Session.HotKeyTable[i];
    if (!entry.hasLabel) continue;
    SetLocalFore(11);
    ConsoleWrite(std::string("ALT-") + char('A' + i) + ":  ");
    SetLocalFore(7);
    ConsoleWriteLn(CutTo(entry.label, 255));
  }

  ConsoleGotoXY(1, 20);
  SetLocalFore(10);
  ConsoleWrite("- Any key to continue -");
  ReadLocalKeyWhole();

  SetLocalFore(fore);
  SetLocalBack(back);
  RestoreScreen();
}

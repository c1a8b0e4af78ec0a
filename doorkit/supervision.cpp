#include "doorkit/supervision.h"

#include <algorithm>
#include <string>
#include <vector>

#include "comm/comm_port.h"
#include "doorkit/caller_screen.h"
#include "doorkit/console_utils.h"
#include "doorkit/door_io.h"
#include "doorkit/door_log.h"
#include "doorkit/door_time.h"
#include "doorkit/drop_files.h"
#include "doorkit/session.h"
#include "platform/platform.h"
#include "platform/process/process.h"
#include "platform/terminal/console.h"
#include "platform/terminal/keyboard.h"
#include "platform/terminal/terminal.h"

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

constexpr int StatusRefreshPasses = 1000;
constexpr int ClockColumn = 70;
// The clock may reach column 79 but not 80: a character in the last cell of
// the whole-screen window would scroll the screen.
constexpr size_t ClockWidth = 10;
constexpr uint32_t IdleWithoutClockMs = 1000;

// An idle caller is warned a minute before the end, or half way when the
// whole wait is two minutes or less (0: a one-second limit has no warning).
constexpr uint32_t InactivityWarningLead = 60;

uint32_t InactivityWarningAt(uint32_t limit) {
  return limit > 2 * InactivityWarningLead ? limit - InactivityWarningLead : limit / 2;
}

// The caller's row the warning borrows: the bottom of the door's 24, on his
// screen and on the sysop's. It is written one column short of the row, so
// no terminal wraps or scrolls there.
constexpr int WarningRow = CallerRows;
constexpr int WarningColumns = ConsoleColumns - 1;
constexpr uint8_t WarningAttr = 0x0E;  // yellow on black, as the caller sees it
const CallerPen WarningPen{33, 40, true};

// The sysop's row under the warning, kept to be put back cell for cell.
struct LocalRowUnder {
  int row = 0;  // absolute; 0: none borrowed
  uint8_t cells[ConsoleColumns * 2] = {};
};
LocalRowUnder UnderWarning;

// Where the warning stands on the caller's screen: on the bottom row of the
// copy while its rows stand on his; else (the copy scrolled on a terminal
// that may be taller than 24 rows) on the line below his cursor, reached
// and left by relative moves, so that no row is drawn where the copy cannot
// place it.
enum class CallerWarningAt : uint8_t { BottomRow, LineBelow };
CallerWarningAt CallerWarning = CallerWarningAt::BottomRow;

// The pen the warning is written in, when the caller has colour.
std::string WarningPenFrom(CallerPen& pen) {
  if (!Session.AnsiEnabled || pen == WarningPen) return {};
  pen = WarningPen;
  return CallerPenSequence(WarningPen);
}

void ShowCallersWarning(const std::string& row) {
  CallerPen pen = CallerScreen.pen;
  if (CallerScreen.placed) {
    CallerWarning = CallerWarningAt::BottomRow;
    std::string bytes = "\x1b[" + std::to_string(WarningRow) + ";1H";
    bytes += WarningPenFrom(pen);
    bytes += row;
    bytes += CallerCursorBack(pen);
    SendRemoteAside(bytes);
    return;
  }
  CallerWarning = CallerWarningAt::LineBelow;
  // The way back is reckoned before the copy takes in the way there.
  std::string bytes = "\r\n";
  bytes += WarningPenFrom(pen);
  bytes += row;
  bytes += "\x1b[A";
  bytes += CallerCursorBackOnItsRow(pen);
  SendRemote(bytes);
}

void TakeDownCallersWarning() {
  if (CallerWarning == CallerWarningAt::BottomRow) {
    SendRemoteAside(CallerRowRedraw(WarningRow, WarningColumns, CallerScreen.pen));
    return;
  }
  // The line below his cursor was new (the screen scrolled to make it) or
  // beyond what the copy knows: it is left empty, in the terminal's colours.
  const CallerPen plain;
  std::string bytes = "\x1b[B\r";
  if (CallerScreen.pen != plain) bytes += CallerPenSequence(plain);
  bytes += "\x1b[K\x1b[A";
  bytes += CallerCursorBackOnItsRow(plain);
  SendRemote(bytes);
}

std::string WarningText(uint32_t secondsLeft) {
  return "(*** Still there? Press a key within " + std::to_string(secondsLeft) +
         (secondsLeft == 1 ? " second" : " seconds") + " or the door closes ***)";
}

// For a caller with ANSI: the warning on the bottom row, his cursor and
// colour and the sysop's left where they were. For one without: a line of
// its own.
void ShowInactivityWarning(uint32_t secondsLeft) {
  const std::string text = WarningText(secondsLeft);
  if (!Session.LocalAnsi) {
    DoorWrite("\r\n" + text + "\r\n");
    return;
  }
  std::string row = text;
  row.resize(WarningColumns, ' ');
  if (!Session.LocalMode) ShowCallersWarning(row);
  // The sysop's copy goes straight into the cells: his cursor, colour and
  // window stay as the door's output left them.
  const int y = std::min(Console.windowTop + WarningRow - 1, Console.windowBottom);
  UnderWarning.row = y;
  for (int x = 1; x <= ConsoleColumns; ++x) {
    UnderWarning.cells[(x - 1) * 2] = ConsoleCharAt(x, y);
    UnderWarning.cells[(x - 1) * 2 + 1] = ConsoleAttrAt(x, y);
  }
  const uint8_t attr = Session.LocalColour ? WarningAttr : 0x0F;
  for (int x = 1; x <= WarningColumns; ++x) {
    ConsoleCharAt(x, y) = uint8_t(row[size_t(x - 1)]);
    ConsoleAttrAt(x, y) = attr;
  }
  Session.IdleWarningShown = true;
}

// Puts the borrowed row back on both screens, the caller's from what he was
// sent, before anything else is drawn.
void TakeDownInactivityWarning() {
  if (!Session.IdleWarningShown) return;
  Session.IdleWarningShown = false;
  if (!Session.LocalMode) TakeDownCallersWarning();
  const int y = UnderWarning.row;
  for (int x = 1; x <= ConsoleColumns; ++x) {
    ConsoleCharAt(x, y) = UnderWarning.cells[(x - 1) * 2];
    ConsoleAttrAt(x, y) = UnderWarning.cells[(x - 1) * 2 + 1];
  }
  UnderWarning.row = 0;
}

// Warns the caller once an idle stretch reaches the warning, then ends the
// door the way the time limit does.
void WatchInactivity() {
  const uint32_t limit = Session.InactivitySeconds;
  if (limit == 0) return;
  const uint32_t warnAt = InactivityWarningAt(limit);
  if (!Session.IdleWarned && warnAt > 0 && Session.IdleMs >= uint64_t(warnAt) * 1000) {
    Session.IdleWarned = true;
    // The seconds still left, whole ones up (the warning's own at first).
    const uint64_t leftMs = Session.IdleMs < uint64_t(limit) * 1000 ? uint64_t(limit) * 1000 - Session.IdleMs : 0;
    ShowInactivityWarning(uint32_t((leftMs + 999) / 1000));
  }
  if (Session.IdleMs >= uint64_t(limit) * 1000) {
    TakeDownInactivityWarning();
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

}  // namespace

void CarrierLost() {
  constexpr const char* reason = "Carrier Dropped, returning to BBS.";
  DoorLogEnd(DoorEndReason::CarrierLost);
  {
    const ConsoleWritingAs report(ConsoleText::Report);
    ConsoleWriteLn();
    ConsoleWriteLn(reason);
  }
  // The exit step clears the screen: the sysop still reads why the door
  // ended, and why the line was never there when it could not be opened.
  std::string farewell = reason;
  if (!Session.LineError.empty())
    farewell += "\nCOM" + std::to_string(Session.PortNumber) + ": " + Session.LineError;
  TerminalSetFarewell(farewell);
  ProgramEnd(0);
}

// A local door whose keyboard has ended has lost its only caller.
bool CallerGone() { return Session.LocalMode ? KeyboardEnded() : !CommCarrierPresent(); }

namespace {
[[noreturn]] void TimeLimitExceeded() {
  constexpr const char* reason = "(*** Time limit exceeded ***)";
  TakeDownInactivityWarning();
  DoorLogEnd(DoorEndReason::TimeLimit);
  ShowCursor();
  DoorWriteLn(reason);
  DoorWriteLn();
  TerminalSetFarewell(reason);
  ProgramEnd(0);
}
}  // namespace

void WatchWithoutWaiting() {
  // An end's own lines go out unwatched.
  void (*const watch)() = DoorOutputHooks.afterText;
  DoorOutputHooks.afterText = nullptr;
  if (CallerGone()) CarrierLost();
  ProgramCheckTerminate();
  if (Session.StatusLineOn && DoorTimeLeft() < 1) TimeLimitExceeded();
  DoorOutputHooks.afterText = watch;
}

namespace {
// A key of the caller's or the sysop's: the idle stretch starts again, and
// a warning comes down before anything the key leads to is drawn.
void RestartIdleStretch() {
  TakeDownInactivityWarning();
  Session.IdleMs = 0;
  Session.IdleWarned = false;
  Session.IdleByteAtMs = 0;
}
}  // namespace

void InactivityKeyDelivered(bool counts) {
  if (counts) {
    RestartIdleStretch();
  } else if (Session.IdleWarningShown) {
    // Nobody typed it (a terminal's XON, say): the warning makes room for
    // what the program draws now and stands again at its next wait.
    TakeDownInactivityWarning();
    Session.IdleWarned = false;
  }
}

uint8_t WaitForKey() { return WaitForKeyUntil(NoKeyDeadline); }

uint8_t WaitForKeyUntil(uint64_t deadlineMs) {
  int passes = 0;
  bool clockDue = false;  // redraw the clock: the wait slept, or a sysop's key may have changed it
  // Only the time spent here adds to the idle stretch: the door's own pauses
  // and output are not the caller's idling.
  uint64_t countedTo = Platform.timeOfDay().steadyMs;
  // A caller's byte that turned out to be no key leaves him idle all along,
  // the program's handling of it included.
  if (Session.IdleByteAtMs != 0) countedTo = std::min(countedTo, Session.IdleByteAtMs);
  Session.IdleByteAtMs = 0;
  auto countIdleTime = [&countedTo] {
    const uint64_t now = Platform.timeOfDay().steadyMs;
    Session.IdleMs += now - countedTo;
    countedTo = now;
  };
  Session.LastKeyRemote = false;
  for (;;) {
    if (CallerGone()) CarrierLost();

    uint8_t key = 0;
    bool remote = false;
    bool took = false;
    // The sysop's key wins a pass; a caller's byte is only taken when the
    // sysop typed nothing, so it waits in the port for the next pass instead
    // of being lost.
    if (KeyboardKeyPressed()) {
      took = true;
      // The sysop's keys count as activity, and so does a hot key's whole run.
      RestartIdleStretch();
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
      countedTo = Platform.timeOfDay().steadyMs;
    } else if (!Session.LocalMode && PollRemote(key)) {
      // Only a key that reaches the door counts (DoorReadKey tells): a NUL
      // or a sequence it drops keeps the caller idle.
      took = true;
      remote = true;
    }

    if (Session.StatusLineOn) {
      ++passes;
      if (passes == 1 || clockDue) UpdateStatusLine();
      if (passes == StatusRefreshPasses) passes = 0;
    }
    clockDue = false;

    countIdleTime();
    if (key != 0) {
      Session.LastKeyRemote = remote;
      if (remote) Session.IdleByteAtMs = countedTo;
      return key;
    }
    // Every pass, so a stream of bytes that are no keys cannot hold it off.
    WatchInactivity();
    // A deadline holds also against a stream of bytes that are no keys.
    const uint64_t now = deadlineMs == NoKeyDeadline ? 0 : Platform.timeOfDay().steadyMs;
    if (deadlineMs != NoKeyDeadline && now >= deadlineMs) return 0;
    if (!took) {
      uint32_t sleepMs = IdleMs();
      if (deadlineMs != NoKeyDeadline) sleepMs = uint32_t(std::min<uint64_t>(sleepMs, deadlineMs - now));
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
  // The time left in minutes and seconds, as a clock shows it: 60:00 for an
  // hour, 59:59 a second later (never 59:60), 0:05 five seconds before the end.
  const int left = (Session.TimeLeft + Session.TimeAdjust) * 60 - (e.hours * 3600 + e.minutes * 60 + e.seconds);
  const int whole = left < 0 ? -left : left;  // the sysop's Down arrow can take it below nothing
  const int seconds = whole % 60;
  const std::string clock = (left < 0 ? "-" : "") + std::to_string(whole / 60) + (seconds < 10 ? ":0" : ":") +
                            std::to_string(seconds) + "   ";
  ConsoleGotoXY(ClockColumn, row);
  ConsoleWrite(std::string_view(clock).substr(0, ClockWidth));

  // Still on the status row in the status colours: the message starts there.
  if (DoorTimeLeft() < 1) TimeLimitExceeded();
  SetLocalFore(fore);
  SetLocalBack(back);
  ConsoleWindow(1, 1, ConsoleColumns, row - 1);
  ConsoleGotoXY(column, line);
  ShowCursor();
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

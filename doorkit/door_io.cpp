#include "doorkit/door_io.h"

#include "ansi/ansi.h"
#include "comm/comm_port.h"
#include "doorkit/caller_screen.h"
#include "doorkit/callers_terminal.h"
#include "doorkit/session.h"
#include "doorkit/utf8_probe.h"
#include "platform/platform.h"
#include "platform/terminal/console.h"
#include "platform/terminal/keyboard.h"

DoorOutputChannel DoorOutput;
DoorOutputCalls DoorOutputHooks;

namespace {

std::string WithoutBells(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text)
    if (c != 7) out += c;
  return out;
}

void WriteLocal(std::string_view text) {
  const ConsoleWritingAs copy(ConsoleText::CallerCopy);
  if (Session.LocalAnsi)
    AnsiWrite(text);
  else
    ConsoleWrite(text);
}

void SendSequence(const std::string& sequence) {
  if (!Session.LocalMode) SendRemote(sequence);
}

// After a piece of text: a door whose output is watched ends here when its
// caller has gone or his time is up.
void WatchOutput() {
  if (DoorOutputHooks.afterText) DoorOutputHooks.afterText();
}

}  // namespace

// A send never ends the door: bytes for a caller who has hung up are dropped
// by the line at once, and the loss is acted on at the next key wait, so
// whatever the game writes before that wait (its files included) is written.
void SendRemote(std::string_view text) {
  // The inactivity watch may have to draw a row of the caller's screen
  // again: it keeps what he was sent.
  if (Session.InactivitySeconds != 0) CallerScreenFeed(text);
  for (char c : text) CommSendByte(uint8_t(c));
}

void SendRemoteAside(std::string_view text) {
  for (char c : text) CommSendByte(uint8_t(c));
}

bool PollRemote(uint8_t& byte) {
  if (DoorHeldCallerKey(byte)) return true;
  if (!CommDataAvailable()) return false;
  byte = CommReceiveByte();
  return true;
}

void DoorWrite(std::string_view text) {
  text = text.substr(0, 255);
  if (!Session.LocalMode) SendRemote(text);
  if (Session.QuietLocal)
    WriteLocal(WithoutBells(text));
  else
    WriteLocal(text);
  WatchOutput();
}

void DoorWriteLn(std::string_view text) {
  text = text.substr(0, 255);
  if (!Session.LocalMode) {
    std::string line(text);
    line += "\r\n";
    SendRemote(std::string_view(line).substr(0, 255));
  }
  std::string local = Session.QuietLocal ? WithoutBells(text) : std::string(text);
  const ConsoleWritingAs copy(ConsoleText::CallerCopy);
  if (Session.LocalAnsi) {
    local += "\r\n";
    AnsiWrite(std::string_view(local).substr(0, 255));
  } else {
    ConsoleWriteLn(local);
  }
  WatchOutput();
  // A page is the caller's screen less the prompt's own row.
  if (++Session.LineCount >= DoorCallerRows()) {
    Session.LineCount = 1;
    if (Session.MorePrompt && DoorOutputHooks.pageFull) DoorOutputHooks.pageFull();
  }
}

void SetLocalFore(int colour) {
  // Bits 0-3 are the colour and bit 7 blinks; bits 4-6 mean nothing here.
  if (Session.LocalColour) ConsoleTextColor(colour & 0x8F);
  Session.LocalFore = int16_t(colour);
}

void SetLocalBack(int colour) {
  if (Session.LocalColour) ConsoleTextBackground(colour & 7);
  Session.LocalBack = int16_t(colour);
}

void DoorTextColor(int colour) {
  if (!Session.AnsiEnabled) return;
  SetLocalFore(colour);
  if (Session.LocalMode) return;
  int entry = -1;
  if (colour >= 0 && colour <= 15) {
    entry = ForeTable[colour];
  } else if (colour >= 128 && colour <= 143) {
    // A blinking colour: the colour's own sequence with the blink attribute.
    const int e = ForeTable[colour - 128];
    SendRemote(e > 100 ? "\x1b[1;5;" + std::to_string(e - 100) + "m"
                       : "\x1b[0;5;" + std::to_string(e) + "m");
    return;
  }
  if (entry < 0) return;
  if (entry > 100)
    SendRemote("\x1b[1;" + std::to_string(entry - 100) + "m");
  else
    SendRemote("\x1b[0;" + std::to_string(entry) + "m");
}

void DoorTextBackground(int colour) {
  if (!Session.AnsiEnabled) return;
  if (colour >= 8) colour -= 8;
  SetLocalBack(colour);
  if (colour < 0 || colour > 7) return;  // no sequence for such a value; nothing in the door sends one
  SendSequence("\x1b[" + std::to_string(BackTable[colour]) + "m");
}

void DoorGotoXY(int column, int row) {
  ConsoleGotoXY(column, row);
  SendSequence("\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "f");
}

void DoorClrScr() {
  SendSequence("\x0c");
  ConsoleClrScr();
  Session.LineCount = 1;
}

void DoorClrEol() {
  SendSequence("\x1b[K");
  ConsoleClrEol();
}

void BindDoorOutput() {
  DoorOutput.length = 0;
  DoorOutput.open = true;
}

namespace {
// The device's drain routine: every buffered byte to DoorWrite, in order.
void DrainDoorOutput() {
  for (size_t i = 0; i < DoorOutput.length; ++i) DoorWrite(std::string_view(&DoorOutput.buffer[i], 1));
  DoorOutput.length = 0;
}
}  // namespace

void DoorOutputPut(std::string_view text) {
  if (!DoorOutput.open) return;
  for (char c : text) {
    DoorOutput.buffer[DoorOutput.length++] = c;
    if (DoorOutput.length == sizeof DoorOutput.buffer) DrainDoorOutput();
  }
}

void DoorOutputEndStatement() {
  if (DoorOutput.open) DrainDoorOutput();
}

// The kit's own sysop hot keys: the forced chat, the shell, the help screen
// and the system information, installed in the session's table; the key
// wait runs them through that table.
#include "doorkit/hot_keys.h"

#include <string>
#include <vector>

#include "comm/comm_port.h"
#include "doorkit/console_utils.h"
#include "doorkit/door_input.h"
#include "doorkit/door_io.h"
#include "doorkit/drop_files.h"
#include "doorkit/session.h"
#include "platform/platform.h"
#include "platform/process/process.h"
#include "platform/terminal/console.h"
#include "platform/terminal/keyboard.h"

namespace {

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

constexpr int ChatWrapColumn = 76;

// A local key, an extended key read whole (0 and its scan code).
uint8_t ReadLocalKeyWhole() {
  const uint8_t key = KeyboardReadKey();
  if (key == 0 && KeyboardKeyPressed()) KeyboardReadKey();
  return key;
}

}  // namespace

void InstallHotKeys() {
  for (HotKeyEntry& entry : Session.HotKeyTable) entry = HotKeyEntry{};
  for (const KitHotKey& k : KitHotKeys) {
    HotKeyEntry& entry = Session.HotKeyTable[k.letter - 'A'];
    entry.action = k.action;
    entry.hasLabel = true;
    entry.label = k.label;
  }
}

bool SysopHasTerminal() { return !KeyboardEnded() && Platform.sysopHasTerminal(); }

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

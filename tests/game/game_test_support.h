// Shared pieces of the game's tests: a door opened the way DoorStart leaves
// it, a player who types only when the game waits for a key, and the files
// of a play (prize settings, Renegade user records).
#pragma once
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "comm/comm_port.h"
#include "doorkit/door_io.h"
#include "doorkit/door_log.h"
#include "doorkit/drop_files.h"
#include "doorkit/session.h"
#include "game/game.h"
#include "game/game_files.h"
#include "platform/files/files.h"
#include "platform/process/process.h"
#include "platform/terminal/console.h"
#include "tests/support/fake_platform.h"

namespace gametest {

struct Caller {
  std::string first = "JANE";
  std::string last = "PUBLIC";
  bool local = true;  // a local door; else a caller on the fake FOSSIL
};

// What DoorStart leaves behind, without the control file and drop file.
inline void OpenDoor(const Caller& caller) {
  ConsoleClrScr();
  ConsoleWindow(1, 1, 80, 24);
  Session.SysopFirstName = "ALDER";
  Session.SysopLastName = "FINCH";
  Session.UserFirstName = caller.first;
  Session.UserLastName = caller.last;
  Session.LocalMode = caller.local;
  Session.GraphicsLevel = 3;
  Session.AnsiEnabled = true;
  Session.LocalColour = true;
  Session.TimeLeft = 60;
  Session.MaxTime = 999;
  Session.ScreenRows = 25;
  Session.NodeNumber = 1;
  Session.BbsKind = BbsType::DoorSys;
  DoorLogNoteDropFile(DropFileRealPath());  // as reading it does
  const TimeOfDay now = Platform.timeOfDay();
  Session.StartHour = uint16_t(now.hour);
  Session.StartMinute = uint16_t(now.minute);
  Session.StartSecond = uint16_t(now.second);
  if (!caller.local) {
    Session.PortNumber = 1;
    CommUseFossil();
    CommOpen(1);
    Session.PortOpen = CommOpenOk();
  }
  Session.MorePrompt = true;
  Session.LineCount = 1;
  BindDoorOutput();
  Session.ProgramName = "Tumblerock v1.3";
}

// The player: each step is typed when the game next waits for a key, so a
// step may look at the game (the combination is drawn during the play).
using Step = std::function<std::string()>;

struct Player {
  std::deque<Step> steps;
  bool remote = false;
  std::vector<std::string> row24AtEntry;  // row 24 of the local screen whenever an entry was typed

  void install() {
    Fake.onIdle = [this] {
      if (steps.empty()) return;
      const std::string keys = steps.front()();
      steps.pop_front();
      if (remote)
        FakeCallerBytes(keys);
      else
        FakeLocalKeys(keys);
    };
  }
};

inline Step Keys(std::string keys) {
  return [keys] { return keys; };
}
inline std::string CombinationText() { return std::string(Game.Combination, 4); }
// A four-digit entry that differs from the combination in its first place.
inline std::string WrongEntry() {
  std::string entry = CombinationText();
  entry[0] = char('0' + (entry[0] - '0' + 1) % 10);
  return entry;
}

// The play from the opening, as PlayMode runs it after DoorStart, with the
// session as the caller's drop file leaves it (door changes it further).
inline int RunOpening(const Caller& caller, const std::function<void()>& door = {}) {
  return ProgramRun([&] {
    DoorLogInstallEnd();
    OpenPlayerLog(Game.PlayerLog);
    IoCheck(TextOpen(Game.PrizeConfig, "TMBLR.CFG"), "TMBLR.CFG");
    OpenDoor(caller);
    if (door) door();
    OpeningSequence();
  });
}

// Runs a play from the opening, the files set up beforehand, as PlayMode does
// after DoorStart (which installs the door log's end line); door, when given,
// changes the session as a drop file would have. Returns the exit code.
inline int PlayGame(const Caller& caller, Player& player, const std::function<void()>& door = {}) {
  player.remote = !caller.local;
  player.install();
  return RunOpening(caller, door);
}

// A Renegade record: the name, the three fields, and a pattern in every other
// byte so that a changed byte anywhere shows.
struct UserFields {
  std::string name;
  int16_t onlineToday = 0;
  int16_t filePoints = 0;
  uint16_t timeBank = 0;
};

inline void PutWord(std::string& record, size_t offset, uint16_t value) {
  record[offset] = char(value & 0xFF);
  record[offset + 1] = char(value >> 8);
}

inline uint16_t GetWord(const std::string& bytes, size_t offset) {
  return uint16_t(uint8_t(bytes[offset]) | (uint8_t(bytes[offset + 1]) << 8));
}

inline std::string UserRecordBytes(const UserFields& user, int seed = 0) {
  std::string record(UserRecordSize, '\0');
  for (size_t i = 0; i < record.size(); ++i) record[i] = char((i * 7 + size_t(seed) * 13 + 3) & 0xFF);
  record[0] = char(user.name.size());
  record.replace(1, user.name.size(), user.name);
  PutWord(record, UserField::OnlineToday, uint16_t(user.onlineToday));
  PutWord(record, UserField::FilePoints, uint16_t(user.filePoints));
  PutWord(record, UserField::TimeBank, user.timeBank);
  return record;
}

inline std::string UsersFile(const std::vector<UserFields>& users) {
  std::string file;
  for (size_t i = 0; i < users.size(); ++i) file += UserRecordBytes(users[i], int(i));
  return file;
}

inline std::string PlayerLogBytes(const std::vector<std::string>& names) {
  std::string file;
  for (const std::string& name : names) {
    const auto record = EncodePlayerLogRecord({name});
    file.append(reinterpret_cast<const char*>(record.data()), record.size());
  }
  return file;
}

inline std::string WinnerBytes(const std::string& name, int16_t attempt) {
  const auto record = EncodeWinnerRecord({name, attempt});
  return std::string(reinterpret_cast<const char*>(record.data()), record.size());
}

// Everything the bytes of a colour change look like on the caller's side.
inline std::string Colour(int colour) {
  static constexpr const char* Sequences[16] = {
      "\x1b[0;30m", "\x1b[0;34m", "\x1b[0;32m", "\x1b[0;36m", "\x1b[0;31m", "\x1b[0;35m",
      "\x1b[0;33m", "\x1b[0;37m", "\x1b[1;30m", "\x1b[1;34m", "\x1b[1;32m", "\x1b[1;36m",
      "\x1b[1;31m", "\x1b[1;35m", "\x1b[1;33m", "\x1b[1;37m"};
  return Sequences[colour & 15];
}
inline std::string GotoXY(int column, int row) {
  return "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "f";
}

inline bool Contains(const std::string& haystack, const std::string& needle) {
  return haystack.find(needle) != std::string::npos;
}

}  // namespace gametest

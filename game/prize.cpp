// The prize: the win is listed, the caller chooses how to take the minutes,
// and his record in Renegade's USERS.DAT receives them in place.
#include <string>

#include "doorkit/door_input.h"
#include "doorkit/door_io.h"
#include "doorkit/session.h"
#include "doorkit/show_file.h"
#include "game/game.h"
#include "game/game_day.h"
#include "game/game_files.h"
#include "game/game_log.h"
#include "platform/files/files.h"
#include "platform/platform.h"

namespace {

const std::string Blanks57(57, ' ');

void ShowWinScreen() {
  DoorGotoXY(1, 3);
  if (Session.LocalAnsi) DoorShowFile("crack.ans");
  DoorWriteLn(Blanks57);
  DoorClrEol();
  DoorGotoXY(1, 19);
  DoorClrEol();
  DoorTextColor(7);
  DoorGotoXY(1, 21);
  DoorWriteLn("                           Congradulations you did it! ");
  DoorWriteLn(Blanks57);
  DoorWriteLn(Blanks57);
  DoorClrEol();
}

void WriteMenuLine(const char* number, const char* text) {
  DoorTextColor(7);
  DoorWrite(" [");
  DoorTextColor(15);
  DoorWrite(number);
  DoorTextColor(7);
  DoorWrite("] Add ");
  DoorTextColor(12);
  DoorWrite(std::to_string(Game.MinutesPrize));
  DoorTextColor(7);
  DoorWriteLn(text);
}

// Finds the caller's record and adds the prize, the record's byte range
// locked from the read to the write so other nodes and the BBS, if they lock
// too, never interleave with us. A lock another program keeps past our
// patience (LockPatienceMs over the whole search) is done without: the record
// is then read and written unlocked. A short last record ends the search like
// the end of the file and is never written. True when found.
bool AddPrizeToUserRecord() {
  DosFile& users = Game.UsersFile;
  const std::string& path = Game.UsersFilePath;
  for (uint64_t n = 0;; ++n) {
    const uint64_t offset = n * UserRecordSize;
    const bool locked = FileLock(users, offset, UserRecordSize) == DosError::None;
    auto unlock = [&] {
      if (locked) IoCheck(FileUnlock(users, offset, UserRecordSize), path);
    };
    UserRecord record;
    size_t got = 0;
    IoCheck(FileSeek(users, offset), path);
    IoCheck(FileRead(users, record.Bytes.data(), UserRecordSize, got), path);
    if (got < UserRecordSize) {
      unlock();
      return false;
    }
    const bool match = UserRecordName(record) == Game.PlayerName;
    if (match) {
      UserRecordAdd(record, Game.PrizeChoice == '1' ? UserField::TimeBank : UserField::OnlineToday,
                    Game.MinutesPrize);
      UserRecordAdd(record, UserField::FilePoints, Game.FilePointsPrize);
      IoCheck(FileSeek(users, offset), path);
      IoCheck(FileWrite(users, record.Bytes.data(), UserRecordSize), path);
    }
    unlock();
    DoorWrite(".");
    if (match) return true;
  }
}

void ShowNotFound() {
  DoorWriteLn(".");
  DoorTextColor(7);
  DoorWriteLn();
  DoorWrite("Error : ");
  DoorTextColor(140);
  DoorWrite(Game.PlayerName);
  DoorTextColor(7);
  DoorWriteLn(" was NOT found in user records, ");
  DoorTextColor(138);
  DoorWriteLn("TELL THE SYSOP!");
  DoorWriteLn();
  Platform.delay(5000);
  ShowClosing();
}

}  // namespace

void ChoosePrize() {
  DoorGotoXY(1, 11);
  WriteMenuLine("1", " mins to your Time Bank");
  WriteMenuLine("2", " mins to your Online Time");
  DoorWriteLn();
  DoorTextColor(7);
  DoorWrite("Your choices are 1 or 2 : ");
  DoorTextColor(15);
  Game.PrizeChoice = char(DoorReadKey());
  DoorWrite(std::string(1, Game.PrizeChoice));
  DoorWriteLn();
  DoorWriteLn();
}

void AwardPrize() {
  const PrizeSettings settings = ReadPrizeSettings(Game.PrizeConfig);
  Game.UsersFilePath = settings.UsersFilePath;
  Game.MinutesPrize = settings.MinutesPrize;
  Game.FilePointsPrize = settings.FilePointsPrize;
  // A board with a prize command of its own need not have a USERS.DAT.
  if (Game.PrizeCommand.empty())
    IoCheck(FileOpen(Game.UsersFile, Game.UsersFilePath, OpenMode::SharedReadWrite), Game.UsersFilePath,
            Game.UsersFile);

  ShowWinScreen();
  AppendWinner({StoredName(Game.PlayerName), Game.Attempt});
  WriteBulletin();
  WaitAnyKey();

  // The user file holds no blank after a name without a last name.
  Game.PlayerName = Session.UserLastName.empty() ? Session.UserFirstName
                                                  : Session.UserFirstName + " " + Session.UserLastName;
  DoorClrScr();
  if (Session.LocalAnsi) DoorShowFile("win.ans");
  Game.PrizeChoice = '0';
  while (Game.PrizeChoice != '1' && Game.PrizeChoice != '2') ChoosePrize();

  DoorTextColor(14);
  DoorWrite("Searching user records ");
  const bool found = Game.PrizeCommand.empty() ? AddPrizeToUserRecord() : RunPrizeCommand();
  LogWin(found);
  if (!found) ShowNotFound();
  DoorWriteLn(".");
  DoorWrite("Found username " + Game.PlayerName + "!");
  DoorWrite("\r\n");
  Platform.delay(2500);

  DoorWriteLn();
  DoorTextColor(14);
  DoorWriteLn("You have won:");
  auto prizeLine = [](int16_t amount, const char* text) {
    DoorWrite(std::string(14, ' '));
    DoorTextColor(12);
    DoorWrite(std::to_string(amount));
    DoorTextColor(14);
    DoorWriteLn(text);
  };
  prizeLine(Game.FilePointsPrize, " File Points");
  prizeLine(Game.MinutesPrize,
            Game.PrizeChoice == '1' ? " mins added in your Time Bank" : " mins added to your Online Time");
  DoorWriteLn();
  DoorWriteLn();
  WaitAnyKey();
  if (Game.UsersFile.isOpen()) IoCheck(FileClose(Game.UsersFile), Game.UsersFilePath);
  TextClose(Game.PrizeConfig);
  ShowClosing();
}

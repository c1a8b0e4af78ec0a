// Prize setup: where Renegade's user file is and what a winner receives.
#include <string>

#include "game/game.h"
#include "game/game_log.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/process.h"

namespace {

constexpr const char* ConfigName = "TMBLR.CFG";
// The answers are written here first and put in place as a whole, so a setup
// cut short leaves the old settings as they were.
constexpr const char* NewConfigName = "TMBLR.NEW";

void Banner() {
  ConsoleClrScr();
  ConsoleTextColor(9);
  ConsoleWriteLn(std::string("\xB0\xB1\xB2\xB1\xB0 RG-Tumblerock Setup v1.3") + CreditText);
  ConsoleWriteLn();
  ConsoleWriteLn();
}

void WriteConfigLine(DosFile& file, const std::string& text) {
  const std::string line = text + "\r\n";
  IoCheck(FileWrite(file, line.data(), line.size()), NewConfigName);
}

// One answer. The sysop's input ending before it (a piped setup cut short)
// breaks the setup off like Ctrl-C, so the old settings stay in force.
std::string ReadAnswer() {
  std::string line;
  const LineInputEnd end = ConsoleReadLineEnd(line);
  if (end == LineInputEnd::Interrupted || (end == LineInputEnd::InputEnded && line.empty()))
    ProgramEnd(ExitBrokenOff);
  return line;
}

// A setup that ends before its answers are in place takes its unfinished
// file away with it.
void RemoveUnfinishedConfig() {
  if (FileFound(NewConfigName)) FileDelete(NewConfigName);
}

}  // namespace

void RunPrizeSetup() {
  LogSideMode();
  DosFile config;
  IoCheck(FileCreate(config, NewConfigName), NewConfigName);
  ProgramAddExitStep(RemoveUnfinishedConfig);
  Banner();
  ConsoleTextColor(14);
  ConsoleWriteLn("Enter your Renegade DATAFILE directory.");
  ConsoleWriteLn();
  ConsoleWrite("Example: ");
  ConsoleTextColor(12);
  ConsoleWriteLn(" C:\\RG\\DATA\\");
  ConsoleWriteLn();
  ConsoleWriteLn();
  ConsoleTextColor(14);
  ConsoleWrite("Datafile Path -> ");
  ConsoleTextColor(12);
  WriteConfigLine(config, ReadAnswer() + "USERS.DAT");

  ConsoleTextColor(10);
  ConsoleWriteLn();
  ConsoleWriteLn("How many MINUTES do you want to award the user when he wins?");
  ConsoleWrite(": ");
  ConsoleTextColor(12);
  WriteConfigLine(config, ReadAnswer());

  ConsoleWriteLn();
  ConsoleTextColor(10);
  ConsoleWriteLn("How many FILE POINTS do you want to award the user when he wins?");
  ConsoleWrite(": ");
  ConsoleTextColor(12);
  WriteConfigLine(config, ReadAnswer());
  IoCheck(FileClose(config), NewConfigName);
  IoCheck(FileReplace(NewConfigName, ConfigName), ConfigName);
  LogPrizeSettings();

  Banner();
  ConsoleTextColor(14);
  ConsoleWrite("\xFE Writing TMBLR.CFG : ");
  ConsoleTextColor(12);
  ConsoleWriteLn("Done.");
  ConsoleWriteLn();
  ConsoleWriteLn();
  ConsoleTextColor(11);
  ConsoleWriteLn("Call us for more Renegade utilities & Doors!");
  ConsoleWriteLn();
  ProgramEnd(0);
}

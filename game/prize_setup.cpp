// Prize setup: where Renegade's user file is and what a winner receives.
#include <string>

#include "game/game.h"
#include "game/game_log.h"
#include "platform/files/file_rewrite.h"
#include "platform/files/files.h"
#include "platform/process/process.h"
#include "platform/terminal/console.h"

namespace {

constexpr const char* ConfigName = "TMBLR.CFG";
// The answers are put in place as a whole when all are in, so a setup cut
// short leaves the old settings as they were.
FileRewrite Config;

void Banner() {
  ConsoleClrScr();
  ConsoleTextColor(9);
  ConsoleWriteLn(std::string("\xB0\xB1\xB2\xB1\xB0 RG-Tumblerock Setup v1.3") + CreditText);
  ConsoleWriteLn();
  ConsoleWriteLn();
}

// The settings as written, kept for the door log.
std::string Settings[3];

void WriteConfigLine(int line, const std::string& text) {
  Settings[line] = text;
  RewriteWrite(Config, text);
  RewriteWrite(Config, "\r\n");
}

// One answer. The sysop's input ending before it (a piped setup cut short)
// breaks the setup off like Ctrl-C, and the old settings stay in force.
std::string ReadAnswer() {
  std::string line;
  if (ConsoleReadAnswer(line)) return line;
  ConsoleTextColor(7);
  ConsoleWriteLn();
  ConsoleWriteLn(std::string("Setup broken off; ") + ConfigName +
                 (Config.existed ? " kept as it was." : " not written."));
  ProgramEnd(ExitBrokenOff);
}

// A setup that ends before its answers are in place takes its unfinished
// file away with it.
void RemoveUnfinishedConfig() { RewriteAbandon(Config); }

}  // namespace

void RunPrizeSetup() {
  LogSideMode();
  ProgramAddExitStep(RemoveUnfinishedConfig);
  const int error = RewriteBegin(Config, ConfigName);
  IoCheck(error, ConfigName, Config.why);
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
  WriteConfigLine(0, ReadAnswer() + "USERS.DAT");

  ConsoleTextColor(10);
  ConsoleWriteLn();
  ConsoleWriteLn("How many MINUTES do you want to award the user when he wins?");
  ConsoleWrite(": ");
  ConsoleTextColor(12);
  WriteConfigLine(1, ReadAnswer());

  ConsoleWriteLn();
  ConsoleTextColor(10);
  ConsoleWriteLn("How many FILE POINTS do you want to award the user when he wins?");
  ConsoleWrite(": ");
  ConsoleTextColor(12);
  WriteConfigLine(2, ReadAnswer());
  IoCheck(RewriteFinish(Config), ConfigName);
  LogPrizeSettings(Settings);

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

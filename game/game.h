// Tumblerock: the game's state, its run modes and its screens.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/files/files.h"

struct GameState {
  char Combination[4] = {};
  char Guess[4] = {};
  int16_t Attempt = 0;
  int16_t Arrangement = 0;
  bool ShowAnswerLocally = false;
  std::string PlayerName;
  char PrizeChoice = 0;
  std::string UsersFilePath;
  int16_t MinutesPrize = 0;
  int16_t FilePointsPrize = 0;
  // PRIZECOMMAND in TMBLR.CTL: the sysop's command that credits the prize in
  // place of the search of USERS.DAT. Empty: USERS.DAT, as ever.
  std::string PrizeCommand;
  // NEWDAY AUTO in TMBLR.CTL: the first run on a new local date starts a new
  // game day itself, as the nightly maintenance does (game_day.cpp).
  bool NewDayAuto = false;
  // BULLETIN <path> in TMBLR.CTL: today's winners written to <path>.ANS and
  // <path>.ASC for the board's bulletin menu. Empty: none.
  std::string BulletinPath;
  // The files play mode holds open.
  DosFile PlayerLog;        // TMBLR.DAT, until the opening has added the caller
  TextReader PrizeConfig;   // TMBLR.CFG, from start-up to the end
  DosFile UsersFile;        // USERS.DAT, once a caller has won
};

extern GameState Game;
void GameStateReset();

// The program: start-up of every component, then the run mode chosen by the
// first parameter. Ends through ProgramEnd.
void GameStartUp();
void TumblerockMain();
void PlayMode();

bool FileExists(std::string_view fileName);
void WaitAnyKey();

// The play's random numbers: seeded from the operating system's entropy.
void GameRandomize();
int GameRandom(int range);  // uniform over 0 .. range - 1

void OpeningSequence();
[[noreturn]] void ShowAlreadyPlayed();
[[noreturn]] void GuessCombination();
[[noreturn]] void ShowLoss();
[[noreturn]] void AwardPrize();
void ChoosePrize();

// The game's own lines in TMBLR.CTL (game_settings.cpp): PRIZECOMMAND,
// NEWDAY and BULLETIN. In play they come through the kit's hook for the
// lines it does not know, and a bad one stops the door as the kit's own do;
// the side modes read them quietly, and pass a bad one by.
void ReadGameControlLine();
void ReadGameSettingsQuietly();
// A command or a path at most this long, in characters: a text that fills
// the kit's 80 may have been cut short, and a command or path cut short is
// another one.
constexpr size_t PrizeCommandMaxLength = 79;
constexpr size_t BulletinPathMaxLength = 79;

// The prize command (prize_command.cpp).
// Ended when still running after this long.
constexpr int PrizeCommandTimeoutMs = 30000;
// Runs the command for the winner in place of the search: one "." for the
// caller while it runs; true when it found him (exit status 0). Any other
// end but exit status 1 is told to the sysop alone and logged.
bool RunPrizeCommand();
[[noreturn]] void ShowClosing();
// tumblerock --check: the node looked at as a play would, nothing created or
// written; the report's lines, and 0 when a caller would be served, else 1.
int RunNodeCheck(std::string& report);
[[noreturn]] void RunMaintenance();
[[noreturn]] void RunPrizeSetup();

// The texts the implementer words: the credit after the product's name.
extern const char* const CreditText;
// "Tumblerock" in light cyan, then the credit in light grey, ending the line.
void WriteTitleLine();

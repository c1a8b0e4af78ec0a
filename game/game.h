// Tumblerock: the game's state, its run modes and its screens.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/files.h"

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
[[noreturn]] void ShowClosing();
[[noreturn]] void RunMaintenance();
[[noreturn]] void RunPrizeSetup();

// The texts the implementer words: the credit after the product's name.
extern const char* const CreditText;
// "Tumblerock" in light cyan, then the credit in light grey, ending the line.
void WriteTitleLine();

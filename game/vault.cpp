// The vault: five attempts at the combination, each entry confirmed first.
#include <string>

#include "doorkit/door_input.h"
#include "doorkit/door_io.h"
#include "doorkit/door_log.h"
#include "doorkit/door_time.h"
#include "doorkit/session.h"
#include "doorkit/show_file.h"
#include "game/game.h"
#include "platform/files/files.h"
#include "platform/terminal/console.h"

namespace {

// Which place of the combination each place of the hint shows.
constexpr int Arrangements[6][4] = {
    {0, 2, 1, 3},  // c1 c3 c2 c4
    {3, 1, 0, 2},  // c4 c2 c1 c3
    {1, 3, 2, 0},  // c2 c4 c3 c1
    {1, 0, 2, 3},  // c2 c1 c3 c4
    {3, 2, 1, 0},  // c4 c3 c2 c1
    {2, 3, 0, 1},  // c3 c4 c1 c2
};

// Joins the four digits with blanks. For 4 7 1 9 the result is "4 7 1 9", or " 4 7 1 9" with
// leadingBlanks, which makes it eight characters wide.
std::string SpacedDigits(const char (&digits)[4], bool leadingBlanks) {
  std::string text;
  for (int i = 0; i < 4; ++i) {
    if (leadingBlanks || i > 0) text += ' ';
    text += digits[i];
  }
  return text;
}

// For the sysop's eyes only: straight to the local console, never sent.
void ShowAnswerLocally() {
  ConsoleGotoXY(1, 24);
  ConsoleTextColor(15);
  ConsoleWrite("(Local Screen Only)  Correct Numbers: " + SpacedDigits(Game.Combination, false));
}

void ShowAttemptState() {
  if (Game.ShowAnswerLocally) ShowAnswerLocally();
  DoorGotoXY(3, 6);
  DoorTextColor(15);
  DoorWrite(std::to_string(DoorTimeLeft()));
  DoorGotoXY(5, 10);
  // Counts the attempt about to be typed as still left: attempt 1 shows 5, attempt 5 shows 1.
  DoorWrite(std::to_string(6 - Game.Attempt) + " Left");
  DoorGotoXY(4, 14);
  DoorTextColor(15);
  std::string hint;
  // Each entry of the row is an index into the combination. With the combination 4 7 1 9, row 1
  // {3, 1, 0, 2} gives the hint " 9 7 4 1".
  for (int place : Arrangements[Game.Arrangement]) {
    hint += ' ';
    hint += Game.Combination[place];
  }
  DoorWrite(hint);
  DoorWrite("\r\n");
}

// Other keys are dropped without an echo, so an entry can hold digits only.
uint8_t ReadDigit() {
  for (;;) {
    const uint8_t key = DoorReadKey();
    if (key >= '0' && key <= '9') return key;
  }
}

// One entry, typed and confirmed; 'Q' ends the play.
void TakeEntry() {
  for (;;) {
    DoorGotoXY(1, 20);
    DoorTextColor(7);
    DoorWrite("Enter correct combation : ");
    DoorClrEol();
    DoorTextColor(12);
    for (int k = 1; k <= 4; ++k) {
      const char digit = char(ReadDigit());
      Game.Guess[k - 1] = digit;
      // The last entry, or the WRONG mark over it, stays on screen until the first new digit is
      // typed.
      if (k == 1) {
        DoorGotoXY(69, 14);
        DoorWrite(std::string(10, ' '));
      }
      // k counts from 1 for the columns: 69, 71, 73 and 75 here, and 27 to 33 on row 20, where 27
      // is the first column after the 26 characters of the prompt.
      DoorGotoXY(67 + 2 * k, 14);
      DoorWrite(std::string(1, digit));
      DoorGotoXY(25 + 2 * k, 20);
      DoorWrite(std::string(1, digit) + " ");
    }
    DoorGotoXY(1, 21);
    DoorTextColor(14);
    DoorWrite("Accept this entry (Yes/no/quit)? ");
    uint8_t answer;
    do answer = DoorReadKey();
    while (std::string_view("Yy\rNnQq").find(char(answer)) == std::string_view::npos);
    DoorGotoXY(1, 21);
    DoorClrEol();
    // Relies on ShowClosing not coming back: a return would fall through to the test below and
    // count Q as an accepted entry.
    if (answer == 'Q' || answer == 'q') {
      DoorLog("quit at attempt " + std::to_string(Game.Attempt));
      ShowClosing();
    }
    DoorGotoXY(1, 22);
    DoorClrEol();
    // Enter counts as yes, and no starts the entry over without using up an attempt.
    if (answer != 'N' && answer != 'n') return;
  }
}

}  // namespace

// The loop has no exit of its own: a play leaves it through AwardPrize, ShowLoss or the quit in
// TakeEntry, and none of them may return here.
void GuessCombination() {
  DoorClrScr();
  DoorTextColor(9);
  DoorWriteLn(std::string("   Tumblerock v1.3") + CreditText);
  if (Session.LocalAnsi) DoorShowFile("VAULT.ANS");
  // Drawn once per play, so the hint keeps the same order through all attempts.
  Game.Arrangement = int16_t(GameRandom(6));
  for (Game.Attempt = 1;; ++Game.Attempt) {
    ShowAttemptState();
    TakeEntry();
    bool right = true;
    for (int i = 0; i < 4; ++i) right = right && Game.Guess[i] == Game.Combination[i];
    DoorLog("attempt " + std::to_string(Game.Attempt) + ": " + (right ? "right" : "wrong"));
    if (right) AwardPrize();
    DoorGotoXY(68, 14);
    DoorTextColor(7);
    DoorWrite("  WRONG ");
    DoorGotoXY(68, 10);
    DoorWrite(std::string(10, ' '));
    DoorGotoXY(68, 10);
    DoorTextColor(15);
    // The leading blank puts the digits in columns 69 to 75, the same ones the entry uses on row
    // 14.
    DoorWrite(SpacedDigits(Game.Guess, true));
    DoorGotoXY(1, 20);
    // Tested after the comparison, so a right fifth entry still wins.
    if (Game.Attempt == 5) ShowLoss();
  }
}

void ShowLoss() {
  DoorLog("loss: five wrong entries");
  DoorClrScr();
  if (Session.LocalAnsi) DoorShowFile("WRONG.ANS");
  DoorWriteLn();
  DoorTextColor(14);
  DoorWriteLn("Sorry, you've entered the numbers in the wrong order!");
  DoorWriteLn("The bank security guards have caught you!");
  DoorWriteLn();
  DoorTextColor(7);
  DoorWrite("The correct numbers were: ");
  DoorTextColor(12);
  DoorWrite(SpacedDigits(Game.Combination, false));
  DoorWrite("\r\n");
  DoorWriteLn();
  DoorWriteLn();
  WaitAnyKey();
  // On a win AwardPrize closes this file; a loss never gets there, so it is closed here.
  TextClose(Game.PrizeConfig);
  ShowClosing();
}

// The game's lines in the door log (doorkit/door_log.h): the prize a winner
// received, and the side modes, which find the log in the door's control
// file without starting a session.
#pragma once

// Maintenance and prize setup log as "local", ending with an end line.
void LogSideMode();
// The win, once the user file has been searched: attempt, prize choice,
// found or not, and what was added.
void LogWin(bool found);
#include <string>

// The settings prize setup has just written to TMBLR.CFG, its three lines.
void LogPrizeSettings(const std::string (&lines)[3]);

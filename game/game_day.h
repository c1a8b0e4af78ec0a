// The game's day without cron and the winners bulletin, each off unless
// TMBLR.CTL asks for it.
//
// TMBLR.DAY, beside the game's files, is where the nodes take turns: each
// holds a lock on it while it starts a new day or writes the bulletin. With
// NEWDAY AUTO it also holds the day the current TMBLR.DAT and TMBWIN.DAT
// belong to, one line "YYYY-MM-DD" (the local date that day began), so the
// files themselves keep their layouts; a second line "noted YYYY-MM-DD"
// remembers that a day line starting no day was logged that date. Without
// the day line (NEWDAY turned on for the first time) the files' own last
// change tells their day.
#pragma once
#include <cstddef>
#include <string>

#include "platform/files/files.h"
#include "platform/platform.h"

constexpr const char* DayMarkerName = "TMBLR.DAY";

// "2026-12-17": the local date of a reading of the clock.
std::string DayText(const TimeOfDay& when);

// What TMBLR.DAY's day line says against today's local date.
enum class MarkedDayIs : unsigned char {
  Unmarked,  // no line yet: the files' last change tells their day
  Today,
  Earlier,   // a new day is due
  DayAhead,  // tomorrow: a node or cron on a clock a time zone ahead
  FarAhead,  // more than a day ahead: a clock that was set wrong
  NotADate,  // not a real date (9999-99-99, 2026-02-30, anything else)
};
MarkedDayIs JudgeMarkedDay(const std::string& line, const TimeOfDay& today);
// For a day line that starts no day (ahead, or not a date): what the door
// log and --check say about it; empty for any other.
std::string MarkedDayNote(const std::string& line, MarkedDayIs judged, const std::string& today);
// TMBLR.DAY's day line as it stands, read without a turn or a change (for
// --check); empty when there is none.
std::string ReadMarkedDay();

// NEWDAY AUTO, at the start of a play: on the first run of a new local day
// the nightly maintenance's deletions come first, once whatever number of
// nodes start together, logged in the door log, then the bulletin. Only a
// date later than TMBLR.DAY's starts a day; a day line ahead of today or not
// a date is left alone and logged once a day. True when this run started
// the day.
bool StartNewDayIfDue();

// A node's turn on TMBLR.DAY: opened (a failure is the game's I/O error,
// as for its other files) and locked, waiting at most the kit's lock
// patience; given back when the turn goes out of scope, however the run
// ends. A turn not had (another program kept the lock) still holds the file.
struct DayTurn {
  DosFile marker;
  bool locked = false;
  DayTurn() = default;
  DayTurn(const DayTurn&) = delete;
  DayTurn& operator=(const DayTurn&) = delete;
  ~DayTurn();
};
void TakeDayTurn(DayTurn& turn);
// The day of the files is today's: TMBLR.DAY's line (NEWDAY AUTO).
void MarkDay(DayTurn& turn, const std::string& day);

// BULLETIN <path>: <path>.ANS (colour) and <path>.ASC (plain), CP437 with
// CR LF, of today's winners (name and attempt) and plays, each file
// replaced whole. Called after a caller is added to the day's players,
// after each win, after /M and after a new day. A bulletin that cannot be
// written is logged and never stops the game. Both return the error's
// text, or empty (and the line saying why for a file refused by the link
// rule); WriteBulletin takes a turn on TMBLR.DAY for it (or goes on without
// when it cannot be had), WriteBulletinInTurn is for a node that holds one.
std::string WriteBulletin();
std::string WriteBulletinInTurn(std::string* why = nullptr);

// The texts of the two files, from the day's winners and plays (for the
// tests, which read what the door would write).
struct BulletinWinner {
  std::string name;
  int attempt = 0;
};
// At most this many winners are listed; the rest are counted.
constexpr size_t BulletinWinnersListed = 200;
std::string BulletinText(const BulletinWinner* winners, size_t listed, size_t totalWinners, size_t plays,
                         const TimeOfDay& when, bool colour);

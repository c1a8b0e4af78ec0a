// The game's own files (TMBLR.DAT, TMBWIN.DAT, TMBLR.CFG) and the one record
// of Renegade's USERS.DAT that a winner's prize goes into.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/files.h"

constexpr size_t StoredNameLength = 40;
constexpr size_t PlayerLogRecordSize = 41;  // length byte, 40 characters
constexpr size_t WinnerRecordSize = 43;     // length byte, 40 characters, 16-bit attempt
constexpr size_t UserRecordSize = 1567;

struct PlayerLogRecord {
  std::string Name;
};

struct WinnerRecord {
  std::string Name;
  int16_t Attempt = 0;
};

// A name as the record files hold it: its first 40 characters.
std::string StoredName(std::string_view fullName);

std::array<uint8_t, PlayerLogRecordSize> EncodePlayerLogRecord(const PlayerLogRecord& record);
PlayerLogRecord DecodePlayerLogRecord(const uint8_t* bytes);
std::array<uint8_t, WinnerRecordSize> EncodeWinnerRecord(const WinnerRecord& record);
WinnerRecord DecodeWinnerRecord(const uint8_t* bytes);

// TMBLR.DAT for play: opened read-write, created empty when missing.
void OpenPlayerLog(DosFile& log);
// The once-a-day check and the append, as one step under a lock on the whole
// file, so nodes playing at the same moment neither lose a record nor let one
// caller through twice. True when the name was already logged (nothing is
// appended); false when it has just been added.
bool PlayerLogCheckAndAppend(DosFile& log, std::string_view playerName);

// TMBWIN.DAT: one record appended under a lock (the file is created by the
// first win of the day); all records, in order.
void AppendWinner(const WinnerRecord& record);
std::vector<WinnerRecord> ReadWinners();

// TMBLR.CFG, from its first line: the user file's name, the minutes and the
// file points. A word that is not a number stops the program with error 106.
struct PrizeSettings {
  std::string UsersFilePath;
  int16_t MinutesPrize = 0;
  int16_t FilePointsPrize = 0;
};
PrizeSettings ReadPrizeSettings(TextReader& config);
// One number by the reader's rule: blanks and line ends skipped, one word read,
// the rest of its line skipped; nothing left in the file gives 0.
int16_t ReadPrizeNumber(TextReader& config);

// The fields of a Renegade user record that the game reads and changes;
// every other byte is carried back unchanged.
struct UserRecord {
  std::array<uint8_t, UserRecordSize> Bytes{};
};
namespace UserField {
constexpr size_t Name = 0;
constexpr size_t OnlineToday = 417;  // signed 16-bit minutes
constexpr size_t FilePoints = 421;   // signed 16-bit
constexpr size_t TimeBank = 435;     // unsigned 16-bit minutes
}  // namespace UserField
std::string UserRecordName(const UserRecord& record);
uint16_t UserRecordWord(const UserRecord& record, size_t offset);
// Adds in 16 bits: a sum past the range wraps, a negative prize subtracts.
void UserRecordAdd(UserRecord& record, size_t offset, int16_t amount);

#include "game/game_files.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr const char* PlayerLogName = "TMBLR.DAT";
constexpr const char* WinnersName = "TMBWIN.DAT";

void PutName(uint8_t* bytes, std::string_view name) {
  const std::string stored = StoredName(name);
  bytes[0] = uint8_t(stored.size());
  std::memcpy(bytes + 1, stored.data(), stored.size());
}

std::string GetName(const uint8_t* bytes) {
  // A damaged length byte never reads past the field.
  const size_t length = std::min<size_t>(bytes[0], StoredNameLength);
  return std::string(reinterpret_cast<const char*>(bytes + 1), length);
}

// The whole file, including the records still to be added behind its end.
// A lock another program keeps past our patience is done without (the file
// is then read and written as a program that takes no locks would); false
// then, and there is nothing to unlock.
bool LockWhole(DosFile& file) { return FileLock(file, 0, 0) == DosError::None; }
void UnlockWhole(DosFile& file, bool locked, const char* name) {
  if (locked) IoCheck(FileUnlock(file, 0, 0), name);
}

uint64_t RecordCount(DosFile& file, size_t recordSize, const char* name) {
  uint64_t size = 0;
  IoCheck(FileSize(file, size), name);
  return size / recordSize;  // a torn record at the end is not a record
}

}  // namespace

std::string StoredName(std::string_view fullName) {
  return std::string(fullName.substr(0, StoredNameLength));
}

std::array<uint8_t, PlayerLogRecordSize> EncodePlayerLogRecord(const PlayerLogRecord& record) {
  std::array<uint8_t, PlayerLogRecordSize> bytes{};
  PutName(bytes.data(), record.Name);
  return bytes;
}

PlayerLogRecord DecodePlayerLogRecord(const uint8_t* bytes) { return {GetName(bytes)}; }

std::array<uint8_t, WinnerRecordSize> EncodeWinnerRecord(const WinnerRecord& record) {
  std::array<uint8_t, WinnerRecordSize> bytes{};
  PutName(bytes.data(), record.Name);
  const auto attempt = uint16_t(record.Attempt);
  bytes[41] = uint8_t(attempt & 0xFF);
  bytes[42] = uint8_t(attempt >> 8);
  return bytes;
}

WinnerRecord DecodeWinnerRecord(const uint8_t* bytes) {
  return {GetName(bytes), int16_t(uint16_t(bytes[41] | (bytes[42] << 8)))};
}

void OpenPlayerLog(DosFile& log) { IoCheck(FileOpenOrCreate(log, PlayerLogName), PlayerLogName, log); }

bool PlayerLogCheckAndAppend(DosFile& log, std::string_view playerName) {
  // Names are stored cut to 40 characters, so they are compared that way too:
  // a longer name must still be found again.
  const std::string stored = StoredName(playerName);
  const bool locked = LockWhole(log);
  const uint64_t count = RecordCount(log, PlayerLogRecordSize, PlayerLogName);
  IoCheck(FileSeek(log, 0), PlayerLogName);
  for (uint64_t n = 0; n < count; ++n) {
    uint8_t bytes[PlayerLogRecordSize];
    size_t got = 0;
    IoCheck(FileRead(log, bytes, sizeof bytes, got), PlayerLogName);
    if (got < sizeof bytes) RunTimeError(DosError::ReadPastEnd, PlayerLogName);
    if (DecodePlayerLogRecord(bytes).Name == stored) {
      UnlockWhole(log, locked, PlayerLogName);
      return true;
    }
  }
  const auto record = EncodePlayerLogRecord({stored});
  IoCheck(FileSeek(log, count * PlayerLogRecordSize), PlayerLogName);
  IoCheck(FileWrite(log, record.data(), record.size()), PlayerLogName);
  UnlockWhole(log, locked, PlayerLogName);
  return false;
}

void AppendWinner(const WinnerRecord& record) {
  DosFile file;
  // Opened without emptying: two first wins of the day may create it together.
  IoCheck(FileOpenOrCreate(file, WinnersName), WinnersName, file);
  const bool locked = LockWhole(file);
  const uint64_t count = RecordCount(file, WinnerRecordSize, WinnersName);
  const auto bytes = EncodeWinnerRecord(record);
  IoCheck(FileSeek(file, count * WinnerRecordSize), WinnersName);
  IoCheck(FileWrite(file, bytes.data(), bytes.size()), WinnersName);
  UnlockWhole(file, locked, WinnersName);
  IoCheck(FileClose(file), WinnersName);
}

std::vector<WinnerRecord> ReadWinners() {
  DosFile file;
  IoCheck(FileOpen(file, WinnersName, OpenMode::SharedReadWrite), WinnersName, file);
  const uint64_t count = RecordCount(file, WinnerRecordSize, WinnersName);
  std::vector<WinnerRecord> winners;
  for (uint64_t n = 0; n < count; ++n) {
    uint8_t bytes[WinnerRecordSize];
    size_t got = 0;
    IoCheck(FileRead(file, bytes, sizeof bytes, got), WinnersName);
    if (got < sizeof bytes) break;  // cut short while we read
    winners.push_back(DecodeWinnerRecord(bytes));
  }
  IoCheck(FileClose(file), WinnersName);
  return winners;
}

int16_t ReadPrizeNumber(TextReader& config) {
  int c = TextPeek(config);
  while (c >= 0 && c <= 32) {
    TextTake(config);
    c = TextPeek(config);
  }
  if (c < 0) return 0;  // only blanks and line ends were left
  std::string word;
  while (word.size() < 32 && (c = TextPeek(config)) > 32) word += char(TextTake(config));
  size_t i = 0;
  bool negative = false;
  if (word[0] == '+' || word[0] == '-') {
    negative = word[0] == '-';
    i = 1;
  }
  if (i == word.size()) RunTimeError(DosError::InvalidNumber, config.name);
  uint16_t value = 0;  // only the low 16 bits are kept
  for (; i < word.size(); ++i) {
    if (word[i] < '0' || word[i] > '9') RunTimeError(DosError::InvalidNumber, config.name);
    value = uint16_t(value * 10 + (word[i] - '0'));
  }
  if (negative) value = uint16_t(0 - value);
  std::string rest;
  TextReadLine(config, rest);
  return int16_t(value);
}

PrizeSettings ReadPrizeSettings(TextReader& config) {
  PrizeSettings settings;
  TextReadLine(config, settings.UsersFilePath);
  // Line ends count as blanks here: an empty line 2 gives line 3's number as
  // the minutes and 0 file points.
  settings.MinutesPrize = ReadPrizeNumber(config);
  settings.FilePointsPrize = ReadPrizeNumber(config);
  return settings;
}

std::string UserRecordName(const UserRecord& record) {
  const uint8_t* b = record.Bytes.data() + UserField::Name;
  return std::string(reinterpret_cast<const char*>(b + 1), b[0]);
}

uint16_t UserRecordWord(const UserRecord& record, size_t offset) {
  return uint16_t(record.Bytes[offset] | (record.Bytes[offset + 1] << 8));
}

void UserRecordAdd(UserRecord& record, size_t offset, int16_t amount) {
  const auto sum = uint16_t(UserRecordWord(record, offset) + uint16_t(amount));
  record.Bytes[offset] = uint8_t(sum & 0xFF);
  record.Bytes[offset + 1] = uint8_t(sum >> 8);
}

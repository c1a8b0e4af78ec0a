// PCBOARD.SYS, a 128-byte record, in the layouts of PCBoard 12 and 14.
#include <cmath>
#include <cstring>
#include <string>

#include "doorkit/console_utils.h"
#include "doorkit/control_file.h"
#include "doorkit/drop_files.h"
#include "platform/files/files.h"

namespace {

constexpr size_t PcbRecordSize = 128;

// The record's first 128 bytes, or a stop with `failure` when there are fewer.
void ReadPcbRecord(std::string_view fileName, std::string_view failure, uint8_t (&record)[PcbRecordSize]) {
  DosFile file;
  const std::string path = DropDirectory() + std::string(fileName);
  size_t total = 0;
  if (FileOpen(file, path, OpenMode::Read) == DosError::None && FileFound(path)) {
    while (total < PcbRecordSize) {
      size_t got = 0;
      if (FileRead(file, record + total, PcbRecordSize - total, got) != DosError::None || got == 0) break;
      total += got;
    }
  }
  if (file.isOpen()) FileClose(file);
  if (total < PcbRecordSize)
    StartupError(file.trouble.empty() ? std::string(failure) : std::string(failure) + ": " + file.trouble);
}

struct SpeedCode {
  char first, second;  // 0: any
  uint16_t baud;       // 0: a local call
};

// The first matching row decides; any other pair leaves 300.
constexpr SpeedCode PcBoard12Speeds[] = {
    {'1', '2', 1200}, {'2', 0, 2400}, {'4', 0, 4800}, {'9', 0, 9600}, {'1', '9', 19200}, {'L', 0, 0},
};

double WholeSeconds(const uint8_t* mbf) { return std::trunc(MbfSingleToNumber(mbf)); }

}  // namespace

double MbfSingleToNumber(const uint8_t bytes[4]) {
  if (bytes[3] == 0) return 0;
  const uint32_t mantissa = uint32_t(bytes[2] & 0x7F) << 16 | uint32_t(bytes[1]) << 8 | bytes[0];
  const double value = std::ldexp(1.0 + std::ldexp(double(mantissa), -23), int(bytes[3]) - 129);
  return bytes[2] & 0x80 ? -value : value;
}

void ReadPcBoard12() {
  Session.AccessLevel = 0;
  Session.LocalMode = false;
  uint8_t record[PcbRecordSize];
  ReadPcbRecord("PCBOARD.SYS", "Can't read system file PCBOARD.SYS", record);

  // "MARY ANN SMITH": the first word, then the later words joined.
  std::string first, last;
  bool inLast = false;
  for (size_t i = 14; i < 14 + 25; ++i) {
    const char c = char(record[i]);
    if (c == ' ' || c == '\0')
      inLast = true;
    else
      (inLast ? last : first) += c;
  }

  Session.BaudRate = 300;
  for (const SpeedCode& s : PcBoard12Speeds) {
    if (record[10] == uint8_t(s.first) && (s.second == 0 || record[11] == uint8_t(s.second))) {
      if (s.baud == 0)
        Session.LocalMode = true;
      else
        Session.BaudRate = s.baud;
      break;
    }
  }

  Session.GraphicsLevel = record[57] == '0' ? 1 : 3;

  // Seconds left: the values at 72 and 76 less the one at 80.
  const double seconds = WholeSeconds(record + 72) + WholeSeconds(record + 76) - WholeSeconds(record + 80);
  const double minutes = std::round(seconds / 60);  // halves away from zero
  // Above 255 is capped as the field's range; a negative time means none left.
  Session.TimeLeft = int16_t(minutes > 255 ? 255 : minutes < 0 ? 0 : minutes);

  Session.UserFirstName = UpcaseText(first);
  Session.UserLastName = UpcaseText(last);
}

namespace {

// Blanks and NULs off both ends, but a name keeps at least one character.
std::string TrimPcbName(std::string name) {
  auto blank = [](char c) { return c == ' ' || c == '\0'; };
  size_t start = 0;
  while (name.size() - start > 1 && blank(name[start])) ++start;
  name.erase(0, start);
  while (name.size() > 1 && blank(name.back())) name.pop_back();
  return name;
}

}  // namespace

void ReadPcBoard14() {
  uint8_t record[PcbRecordSize];
  ReadPcbRecord("PCBoard.Sys", "... Unable to open pcboard.sys file...", record);
  const char* bytes = reinterpret_cast<const char*>(record);

  const std::string first(bytes + 25, 15);
  const std::string fullName(bytes + 84, 25);
  const size_t space = fullName.find(' ');
  const std::string last = space == std::string::npos ? fullName : fullName.substr(space + 1);

  Session.PortNumber = record[125] >= '0' && record[125] <= '9' ? uint8_t(record[125] - '0') : 0;

  std::string speed(bytes + 13, 5);
  while (!speed.empty() && speed.back() == ' ') speed.pop_back();
  Session.BaudRate = uint32_t(ParseNumber(speed));
  if (Session.BaudRate == 0) Session.PortNumber = 0;

  // "Y" is colour; "N", "7" and anything unknown are plain text.
  Session.GraphicsLevel = record[11] == 'Y' ? 3 : 1;

  Session.TimeLeft = int16_t(uint16_t(record[109] | record[110] << 8));
  Session.UserFirstName = UpcaseText(TrimPcbName(first));
  Session.UserLastName = UpcaseText(TrimPcbName(last));
  Session.AccessLevel = 50;  // the file's own level is not read
  Session.LocalMode = Session.BaudRate == 0 || Session.PortNumber == 0;
}

// The seven text drop files. Each reader reads the lines its layout needs,
// in order; a line missing from a short file reads as empty.
#include <string>

#include "doorkit/console_utils.h"
#include "doorkit/control_file.h"
#include "doorkit/drop_files.h"

namespace {

uint16_t Number16(std::string_view line) { return uint16_t(ParseNumber(line)); }
uint32_t Speed(std::string_view line) { return uint32_t(ParseNumber(line)); }
uint8_t Number8(std::string_view line) { return uint8_t(ParseNumber(line)); }

// A screen size (columns or rows) as a drop file gives it: a number from 1
// to 999, blanks around it allowed; anything else says nothing.
uint16_t ScreenSize(std::string_view line) {
  const int32_t rows = DropRecordNumber(line);
  return rows >= 1 && rows <= 999 ? uint16_t(rows) : 0;
}

// "COM2" style lines: only the single digit in the fourth place counts.
uint8_t FourthCharacterNumber(std::string_view line) {
  return line.size() >= 4 ? uint8_t(ParseNumber(line.substr(3, 1))) : 0;
}

}  // namespace

int32_t DropRecordNumber(std::string_view line) {
  while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
  while (!line.empty() && line.back() == ' ') line.remove_suffix(1);
  // Nine digits always fit; a longer number names no record we could pass on.
  if (line.empty() || line.size() > 9) return -1;
  int32_t number = 0;
  for (char c : line) {
    if (c < '0' || c > '9') return -1;
    number = number * 10 + (c - '0');
  }
  return number;
}

// The standard layout: line 6 is the "networked" flag, the caller's names
// follow on lines 7 and 8.
void ReadDorinfoFile() {
  const std::string node = std::to_string(Session.NodeNumber);
  Session.LocalMode = false;
  const DropLines l = ReadDropLines("DORINFO" + node + ".DEF", "", "Can't open DORINFO" + node + ".DEF", 12);
  Session.PortNumber = FourthCharacterNumber(l[4]);
  if (Session.PortNumber == 0) Session.LocalMode = true;

  // "2400 BAUD,N,8,1", "57600" or "2400BAUD": a line that starts with a
  // number is that speed. Otherwise the speed ends two characters before
  // BAUD, the one just before it taken for the separating space.
  const std::string speedLine = UpcaseText(l[5]);
  std::string speed;
  if (!speedLine.empty() && speedLine[0] >= '0' && speedLine[0] <= '9') {
    speed = speedLine.substr(0, speedLine.find_first_not_of("0123456789")).substr(0, 9);
  } else {
    const size_t baud = speedLine.find("BAUD");
    speed = baud != std::string::npos && baud >= 2 ? speedLine.substr(0, baud - 1) : std::string();
    if (!speed.empty() && speed[0] == ' ') speed.erase(0, 1);
  }
  Session.BaudRate = Speed(speed);
  if (speed == "LOCA" || speed == "LOCAL" || Session.BaudRate == 0) Session.LocalMode = true;

  Session.UserFirstName = l[7];
  Session.UserLastName = l[8];
  const int64_t graphics = int64_t(ParseTrimmedNumber(l[10])) + 1 + (Session.GraphicsOneIsColour ? 1 : 0);
  Session.GraphicsLevel = uint8_t(graphics);
  Session.AccessLevel = uint16_t(ParseTrimmedNumber(l[11]));
  Session.TimeLeft = int16_t(ParseTrimmedNumber(l[12]));
}

void ReadChainTxt() {
  const DropLines l = ReadDropLines("chain.txt", "Opening file \"Chain.txt\"", "Error in opening \"Chain.txt\"", 23);
  SplitUserName(l[2], false, Session.UserFirstName, Session.UserLastName);
  // WWIV's layout: the alias, the real name; the user's screen width and lines.
  Session.UserAlias = CutTo(l[2], 60);
  Session.UserRealName = CutTo(l[3], 60);
  Session.CallerColumns = ScreenSize(l[9]);
  Session.CallerRows = ScreenSize(l[10]);
  Session.AccessLevel = Number16(l[11]);
  const bool ansi = l[14] != "0";
  Session.GraphicsLevel = ansi ? 3 : 1;
  Session.AnsiEnabled = ansi;
  Session.LocalMode = l[15] == "0";

  // "   2700.000": whole seconds before the point, rounded to minutes.
  std::string_view seconds = l[16];
  while (!seconds.empty() && seconds.front() == ' ') seconds.remove_prefix(1);
  seconds = seconds.substr(0, seconds.find('.'));
  Session.TimeLeft = int16_t((uint32_t(Number16(seconds)) + 30) / 60);

  Session.BaudRate = Speed(l[20]);
  Session.PortNumber = Number8(l[21]);
  Session.BbsName = CutTo(l[22], 70);
  std::string first, last;
  SplitUserName(l[23], false, first, last);
  Session.SysopFirstName = CutTo(first, 30);
  Session.SysopLastName = CutTo(last, 30);
}

void ReadInfoBbs() {
  const DropLines l = ReadDropLines("info.bbs", "Opening file \"info.bbs\"", "Error in opening \"info.bbs\"", 9);
  SplitAtFirstSpace(l[1], Session.UserFirstName, Session.UserLastName);
  Session.BaudRate = Speed(l[2]);
  Session.PortNumber = Number8(l[3]);
  Session.AccessLevel = Number16(l[4]);
  Session.LocalMode = UpcaseText(l[5]) == "TRUE";
  Session.TimeLeft = int16_t(ParseNumber(l[7]));
  Session.GraphicsLevel = l[8] == "TRUE" ? 3 : 1;
}

void ReadCallinfoBbs() {
  const DropLines l =
      ReadDropLines("callinfo.bbs", "Opening file \"Callinfo.bbs\".", "Error in opening \"Callinfo.bbs\"", 31);
  SplitAtFirstSpace(l[1], Session.UserFirstName, Session.UserLastName);
  Session.AccessLevel = Number16(l[4]);
  Session.TimeLeft = int16_t(ParseNumber(l[5]));
  Session.GraphicsLevel = UpcaseText(l[6]) == "COLOR" ? 3 : 1;
  Session.LocalMode = UpcaseText(l[28]) != "REMOTE";
  Session.PortNumber = FourthCharacterNumber(l[29]);
  Session.BaudRate = Speed(l[31]);
}

void ReadDoorSys() {
  const DropLines l = ReadDropLines("DOOR.SYS", "Opening \"DOOR.SYS\".", "Cannot load DOOR.SYS", 26);
  // "COM2:": drop "COM" and the character after the digit, so COM10: reads as "1:", port 0.
  std::string port = l[1].size() > 3 ? l[1].substr(3) : std::string();
  if (port.size() > 1) port.erase(1, 1);
  Session.PortNumber = Number8(port);
  Session.LocalMode = Session.PortNumber == 0;
  Session.BaudRate = Speed(l[5]);
  SplitUserName(l[10], true, Session.UserFirstName, Session.UserLastName);
  Session.AccessLevel = Number16(l[15]);
  Session.TimeLeft = int16_t(ParseNumber(l[19]));
  Session.GraphicsLevel = l[20] == "GR" ? 3 : 1;
  // The page length: the caller's rows (as ENiGMA½ writes it).
  Session.CallerRows = ScreenSize(l[21]);
  // Line 26 of the 52-line layout; the 20-line one has none.
  Session.UserRecordNumber = DropRecordNumber(l[26]);
}

void ReadSfDoorsDat() {
  const DropLines l = ReadDropLines("SFDOORS.DAT", "Opening \"SFDOORS.DAT\".", "Cannot load SFDOORS.DAT", 11);
  SplitUserName(l[2], true, Session.UserFirstName, Session.UserLastName);
  Session.BaudRate = Speed(l[5]);
  Session.LocalMode = Session.BaudRate == 0;
  Session.PortNumber = Number8(l[6]);
  Session.LocalMode = Session.PortNumber == 0;  // the port decides, not the speed
  Session.TimeLeft = int16_t(ParseNumber(l[7]));
  Session.GraphicsLevel = UpcaseText(l[10]) == "TRUE" ? 3 : 1;
  Session.AccessLevel = Number16(l[11]);
}

void ReadJumperDat() {
  Session.LocalMode = false;
  Session.AccessLevel = 0;  // the file holds no security level
  const DropLines l = ReadDropLines("JUMPER.DAT", "Opening JUMPER.DAT", "Cannot open JUMPER.DAT", 16);
  Session.UserFirstName = l[5];
  Session.UserLastName = l[6];
  Session.TimeLeft = int16_t(ParseNumber(l[8]));
  Session.PortNumber = Number8(l[9]);
  if (Session.PortNumber == 0) Session.LocalMode = true;
  Session.BaudRate = Speed(l[10]);
  if (Session.BaudRate == 0) Session.LocalMode = true;
  if (l[16] == "TRUE")
    Session.GraphicsLevel = 3;
  else if (l[15] == "TRUE" && l[16] == "FALSE")
    Session.GraphicsLevel = 2;
  else
    Session.GraphicsLevel = 1;
}

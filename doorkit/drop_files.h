// The drop-file kinds, their readers, the logons without a drop file and the
// system-information screen.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "doorkit/session.h"

std::string BbsTypeName(BbsType kind);
std::string DropFileName(BbsType kind);
// The session's drop file as it is named for its node ("x" is the node number:
// DORINFO3.DEF).
std::string NodeDropFileName();
// The directory the drop file is read from, as /P gave it (the letters the
// sysop typed; DropPath holds them upper-cased): empty or ending in "\".
std::string DropDirectory();
// Where the session's drop file is read (or would be), as a path on this
// machine: the letter case found on disk, what is not found as it was
// given, from the root. Empty for a logon.
std::string DropFileRealPath();
// Its directory the same way, ending in "/" (for the sysop's screen); empty
// for a logon without /P.
std::string DropDirectoryRealPath();
// The kinds that read no drop file: the maintenance, local and sysop logons.
bool LogonWithoutDropFile(BbsType kind);
void ReadDropFile();
void ShowSystemInformation();

void MaintenanceLogon();
void LocalLogon();
void SysopLogon();

double MbfSingleToNumber(const uint8_t bytes[4]);

// The readers, one per drop-file layout; ReadDropFile picks one by BbsKind.
void ReadDorinfoFile();   // Qbbs, Rbbs16
void ReadChainTxt();      // Wwiv
void ReadInfoBbs();       // Phoenix
void ReadCallinfoBbs();   // Wildcat
void ReadDoorSys();       // DoorSys
void ReadSfDoorsDat();    // Spitfire
void ReadJumperDat();     // TwoAm
void ReadPcBoard12();     // PcBoard12
void ReadPcBoard14();     // PcBoard14
void ReadDoor32Sys();     // Door32
void ReadBbsdevDrp();     // Bbsdev

// The access level of the sysop at his keyboard, the highest the kit knows.
constexpr uint16_t SysopAccessLevel = 255;
// Where BBSDEV.DRP is read: the path the host gives in BBSDEV_DRP, else
// BBSDEV.DRP in the drop-file directory in any letter case.
std::string BbsdevDropPath();
// Text of a BBSDEV.DRP line (UTF-8) in the kit's CP437: a character CP437
// lacks, or a broken sequence, is "?"; so is anything a terminal would take
// for a control code.
std::string BbsdevToCp437(std::string_view utf8);

// The first lines of a text drop file, numbered from 1; a line past the
// file's end reads as empty.
struct DropLines {
  std::vector<std::string> lines;  // lines[0] is unused
  const std::string& operator[](size_t number) const { return lines.at(number); }
};
// Writes the reader's opening line on the local screen (none when empty),
// opens DropPath + fileName and reads its first `count` lines; a file that
// cannot be opened stops the program with `failure`.
DropLines ReadDropLines(std::string_view fileName, std::string_view opening, std::string_view failure,
                        size_t count);

// A user record number: a line of decimal digits (blanks around them
// allowed), else -1.
int32_t DropRecordNumber(std::string_view line);

// Word split: the first word, then every later non-space character joined.
// "John van Dyke" gives John and vanDyke.
void SplitUserName(std::string_view name, bool fold, std::string& first, std::string& last);
// First-space split: "John van Dyke" gives John and "van Dyke". A name with
// no space is all first name.
void SplitAtFirstSpace(std::string_view name, std::string& first, std::string& last);

// Shared by the configuration tests: the local screen's output as a byte
// stream, realistic drop files, and a start-up run under ProgramRun.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "doorkit/session.h"
#include "platform/process/process.h"
#include "platform/terminal/console.h"
#include "tests/support/fake_platform.h"

inline std::string LocalOutput;

// Every byte written to the local console from now on lands in LocalOutput.
inline void CaptureLocalOutput() {
  LocalOutput.clear();
  ConsoleTeletype = [](uint8_t c) { LocalOutput += char(c); };
}

// Lines joined with CR LF, as DOS hosts write them, or lone LF, as Linux hosts do.
inline std::string DosLines(const std::vector<std::string>& lines, const char* end = "\r\n") {
  std::string text;
  for (const std::string& l : lines) text += l + end;
  return text;
}
inline std::string UnixLines(const std::vector<std::string>& lines) { return DosLines(lines, "\n"); }

// The same lines with one of them (numbered from 1) replaced; missing lines are added empty.
inline std::vector<std::string> WithLine(std::vector<std::string> lines, size_t number, const std::string& text) {
  if (lines.size() < number) lines.resize(number);
  lines[number - 1] = text;
  return lines;
}

// The kit's values a start has before the drop file: the control file's defaults.
inline void SetControlDefaultsForTest() {
  Session.SysopFirstName = "Alder";
  Session.SysopLastName = "Finch";
  Session.BbsName = "The Not-Yet-Named bbs";
  Session.MaxTime = 999;
  Session.NodeNumber = 1;
  Session.PortNumber = 1;
}

// Runs body as a whole program; returns its exit code.
inline int RunProgram(const std::function<void()>& body) { return ProgramRun(body); }

// Realistic drop files, one per layout, line by line.
inline const std::vector<std::string> DorinfoFixture = {
    "THE TUMBLEROCK BBS", "ALDER", "FINCH", "COM2", "2400 BAUD,N,8,1", "0", "John", "Van Dyke",
    "Springfield, IL", "2 ", "100", "45 ", "-1",
};
inline const std::vector<std::string> ChainTxtFixture = {
    "7", "JOHN VAN DYKE", "John Van Dyke", "", "33", "M", "1234.00", "05/12/94", "80", "25", "100", "0", "0",
    "1", "1", "    2700.000", "C:\\WWIV\\GFILES\\", "C:\\WWIV\\DATA\\", "SYSOP.LOG", "2400", "2",
    "The Tumblerock BBS", "Alder Q Finch",
};
inline const std::vector<std::string> InfoBbsFixture = {
    "John van Dyke", "2400", "2", "100", "FALSE", "SECRET", "45", "TRUE", "Springfield, IL",
};
inline const std::vector<std::string> CallinfoBbsFixture = {
    "John van Dyke", "SECRET", "Springfield, IL", "100", "45", "COLOR", "555-1212", "0", "0", "0",
    "0", "0", "0", "0", "0", "0", "0", "0", "0", "0",
    "0", "0", "0", "0", "0", "0", "0", "REMOTE", "COM2", "14:32", "2400",
};
inline const std::vector<std::string> DoorSysFixture = {
    "COM2:", "2400", "8", "1", "2400", "Y", "Y", "Y", "Y", "John van Dyke", "Springfield, IL",
    "555 555-1212", "555 555-1212", "SECRET", "100", "12", "05/12/94", "2700", "45", "GR",
    "23", "Y", "1,2,3,4,5,6,7", "7", "12/31/99", "7", "X", "0", "0", "0", "0",
};
inline const std::vector<std::string> SfDoorsDatFixture = {
    "5", "John van Dyke", "SECRET", "JOHN", "2400", "2", "45", "1440", "C:\\SF\\", "TRUE", "100",
    "0", "FALSE", "FALSE",
};
inline const std::vector<std::string> JumperDatFixture = {
    "2AM BBS", "Alder", "Finch", "1", "John", "van Dyke", "Springfield", "45", "2", "2400",
    "0", "0", "0", "0", "TRUE", "FALSE",
};
inline const std::vector<std::string> Door32SysFixture = {
    "2", "5", "38400", "Mystic BBS 1.12 A47", "17", "John van Dyke", "Johnny V", "100", "45", "1", "3",
};
// BBSDEV.DRP as the hosts that write it do. The format's own socket example,
// written as by Synchronet 3.21: a socket handed over, an operator-side display.
inline const std::vector<std::string> BbsdevSynchronetSocket = {
    "1.0", "socket", "7", "Jane Public", "1", "80", "24", "Y", "N", "1.319", "2026-12-16T10:45:00Z", "IBM437",
    "en-US", "Synchronet 3.21a", "The Tumblerock BBS", "Alder Finch", "50", "2", "Y",
};
// ENiGMA½ (dropFileType: BBSDEV) with its default io: stdio.
inline const std::vector<std::string> BbsdevEnigmaStdio = {
    "1.0", "stdio", "", "jane", "5", "132", "50", "Y", "N", "", "2026-12-16T11:30:00+01:00", "UTF-8", "en-US",
    "ENiGMA\xc2\xbd 0.3.0", "Xibalba", "Alder Finch", "20", "3", "N",
};
// A PHP web BBS: a UUID for the key, the sysop's own level, no time limit.
inline const std::vector<std::string> BbsdevPhpWeb = {
    "1.0", "socket", "4", "J\xc3\xb6rg M\xc3\xbcller", "3f2b8c1e-9a4d-4e0b-8c52-7d1e5f0a9b21", "100", "30", "Y",
    "N", "", "", "windows-1252", "de-DE", "phpBBSd 2.4", "Das Brett", "J\xc3\xb6rg M\xc3\xbcller", "sysop", "12",
    "N",
};

// The kit's keyword control file and the start-up error report.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

void LoadControlFile(std::string_view fileName);
// The control file read as LoadControlFile reads it, but every line that
// would stop the door kept (where and why) instead of stopping it: the
// settings of the other lines and the command line are in force after it.
struct ControlFileCheck {
  bool found = false;
  std::string trouble;  // when it is there but cannot be read: why ("permission denied")
  std::vector<std::string> badLines;  // "Invalid parameter (TMBLR.CTL line 5: BBSTYPE MYSTIC)"
};
ControlFileCheck CheckControlFile(std::string_view fileName);
std::string ControlLineWord(std::string_view line, int n);
std::string ControlLineRest(std::string_view line);
int ControlLineWordCount(std::string_view line);
[[noreturn]] void StartupError(std::string_view message);
// A line of the control file as the loader takes it: keyword and value upper
// case, the text argument as written, each cut to 80 characters, and the
// text's length before the cut (a longer one may have lost its end).
struct ControlFileLine {
  std::string keyword;
  std::string value;
  std::string text;
  size_t textLength = 0;
};
// Every line that is not a remark or empty, in order, for a side mode that
// reads its settings without a session: nothing is applied and nothing is
// said. False when the file cannot be read.
bool ControlFileEachLine(std::string_view fileName, const std::function<void(const ControlFileLine&)>& visit);
// The door log a control file names: its last LOGFILE line that names one.
// Nothing else is read; a missing file gives none, without a message.
std::string ControlFileLogPath(std::string_view fileName);
// The number rule shared with the drop files: optional sign, decimal digits
// or "$" and hex digits, leading spaces skipped; anything else gives 0.
int32_t ParseNumber(std::string_view word);
// The same after the trailing spaces are removed.
int32_t ParseTrimmedNumber(std::string_view word);

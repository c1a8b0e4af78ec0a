// --help and --version, as every Linux program answers them.
#pragma once
#include <initializer_list>
#include <string_view>

// When an argument is "--help" or "--version" (the first such one counts),
// writes the help or the version line to standard output and returns true;
// nothing else is touched, so the program can end at once with exit code 0.
bool AnswerInformationOption(int argc, char** argv, std::string_view help, std::string_view version);
// Writes a plain answer of the program's to standard output, whole.
void WriteStandardOutput(std::string_view text);

// The first argument that looks like a Linux option (a '-' followed by
// anything but a digit: "--chek", "-h") and is none of the known ones; empty
// when there is none. The door's own switches ("/L", "?") never look like one.
std::string_view UnknownOption(int argc, char** argv, std::initializer_list<std::string_view> known);
// Says so on standard error, as Linux programs do; the program then ends
// with ExitUsage before it touches anything.
constexpr int ExitUsage = 2;
void ReportUnknownOption(std::string_view program, std::string_view option);

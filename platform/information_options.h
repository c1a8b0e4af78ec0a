// --help and --version, as every Linux program answers them.
#pragma once
#include <string_view>

// When an argument is "--help" or "--version" (the first such one counts),
// writes the help or the version line to standard output and returns true;
// nothing else is touched, so the program can end at once with exit code 0.
bool AnswerInformationOption(int argc, char** argv, std::string_view help, std::string_view version);
// Writes a plain answer of the program's to standard output, whole.
void WriteStandardOutput(std::string_view text);

/*
 * Answers the help and version options, and finds and reports options a program does not know.
 * Each writer flushes at once, so the text is out before the program goes on to end.
 */
#include "platform/process/information_options.h"

#include <cstdio>
#include <string>

bool AnswerInformationOption(int argc, char** argv, std::string_view help, std::string_view version) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument != "--help" && argument != "--version") continue;
    const std::string_view text = argument == "--help" ? help : version;
    // A string_view need not end in a zero byte, so the length is passed.
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
    return true;
  }
  return false;
}

void WriteStandardOutput(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

// Only whole words match, so "--help=x" is unknown even when "--help" is listed. The result points
// into argv and stays valid as long as that does.
std::string_view UnknownOption(int argc, char** argv, std::initializer_list<std::string_view> known) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    // A lone "-" or a negative number is a word, not an option.
    if (argument.size() < 2 || argument[0] != '-' || (argument[1] >= '0' && argument[1] <= '9')) continue;
    bool isKnown = false;
    for (const std::string_view option : known) isKnown = isKnown || argument == option;
    if (!isKnown) return argument;
  }
  return {};
}

void ReportUnknownOption(std::string_view program, std::string_view option) {
  std::string text(program);
  text += ": unknown option '";
  text += option;
  text += "'\nTry '";
  text += program;
  text += " --help'.\n";
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

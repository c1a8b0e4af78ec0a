/*
 * Answers --help or --version from texts the program passes in, flushing so that the answer is out
 * before it ends.
 */
#include "platform/information_options.h"

#include <cstdio>

bool AnswerInformationOption(int argc, char** argv, std::string_view help, std::string_view version) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    // The whole argument must match: "--help=x" is passed over.
    if (argument != "--help" && argument != "--version") continue;
    const std::string_view text = argument == "--help" ? help : version;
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

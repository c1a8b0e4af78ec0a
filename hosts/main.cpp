// hingeway-host: tries a door the way each BBS host starts it.
#include <cstdio>
#include <string>
#include <vector>

#include "hosts/command_line.h"
#include "hosts/describe.h"
#include "platform/host/host_run.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  HostOptions options;
  std::string error;
  if (!HostParseCommandLine(args, options, error)) {
    std::fprintf(stderr, "hingeway-host: %s\n%s", error.c_str(), HostUsageText().c_str());
    return 2;
  }
  // Help wins over version, and version over the list; these print to standard output and end with
  // 0 before a door is started. What is left goes to HostRun, whose result becomes the exit code.
  if (options.help) {
    std::fputs(HostUsageText().c_str(), stdout);
    return 0;
  }
  if (options.version) {
    std::printf("hingeway-host %s\n", HINGEWAY_HOST_VERSION);
    return 0;
  }
  if (options.list) {
    std::fputs(HostListText(options.verbose, options.profile).c_str(), stdout);
    return 0;
  }
  return HostRun(options);
}

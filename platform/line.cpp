// Until the caller's line lands, only the choice of connection is kept.
#include "platform/line.h"

#include <map>

#include "platform/process.h"

namespace {
std::map<int, std::string> overrides;
}

void LineSetConnection(int port, const std::string& spec) { overrides[port] = spec; }

std::string LineConnectionSpec(int port) {
  if (auto it = overrides.find(port); it != overrides.end()) return it->second;
  const std::string env = EnvGet("HINGEWAY_COM" + std::to_string(port));
  if (!env.empty()) return env;
  return "/dev/ttyS" + std::to_string(port - 1);
}

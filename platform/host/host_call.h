// One call: the host lays out the node, starts the door as the profile
// says, carries the caller to and from it (a telnet caller, or the script
// playing one), and hangs up as that host does.
#pragma once
#include <string>

#include "hosts/command_line.h"
#include "hosts/script.h"

struct HostCallSetup {
  const HostOptions* options = nullptr;
  std::string root;                  // the host's directory (it exists)
  const HostScript* script = nullptr;  // null: a real caller
  int caller = -1;  // the host's end of the caller's connection; -1: nobody calls (local)
  int client = -1;  // the scripted caller's end of it
  int stop = -1;    // readable when hingeway-host is asked to stop
};

struct HostCallResult {
  bool setupFailed = false;  // nothing was started: error says why
  std::string error;
  bool scriptHeld = false;
  std::string failure;       // the script's failed step and why
  bool failedAtStep = false; // failure names a step
  std::string started;       // the command as started, in words
  std::string ending;        // how the door ended, in words
  std::string received;      // what the scripted caller received
  bool stopped = false;      // hingeway-host was asked to stop
  bool callerLeft = false;   // the caller hung up before the door started
};

HostCallResult HostRunCall(const HostCallSetup& setup);

// hingeway-host's command line, and the placeholders of the door's command.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "hosts/drop_files.h"
#include "hosts/profiles.h"

struct HostOptions {
  bool help = false, version = false;
  bool list = false, verbose = false;
  const HostProfile* profile = nullptr;
  HostDropKind drop = HostDropKind::Door32;
  int node = 1;
  std::string user = "Jane Public";
  std::string alias;     // the name the host knows him by; empty: the host's own
  std::string root;      // the host's directory; empty: a scratch one
  std::string received;  // where to keep what the scripted caller received
  bool listen = false;
  std::string listenHost = "127.0.0.1";
  int listenPort = 0;
  std::string script;    // the script's file
  std::vector<std::string> command;
};

// false with the reason in error (a usage error).
bool HostParseCommandLine(const std::vector<std::string>& args, HostOptions& options, std::string& error);

// The door's command with {node} {dropdir} {dropfile} {socket} {port}
// replaced; any other text in braces stays as it is. A placeholder the
// profile has no value for is an error.
bool HostExpandCommand(const std::vector<std::string>& command, const HostCallValues& values,
                       std::vector<std::string>& out, std::string& error);
// system()'s one line: the command's words quoted for /bin/sh where they
// need it, then the node and the socket.
std::string HostShellLine(const std::vector<std::string>& command, int node, int socket);
std::string HostShellQuote(std::string_view word);

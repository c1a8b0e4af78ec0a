// A call's node: its directory, its drop files byte for byte as the host
// writes them, and the environment the host adds. Every name, line and
// value of a profile may hold fields in braces, filled here for the call:
//   {node} {dorinfo} (ENiGMA½'s DORINFO name: 1-9, 0 for node 10, a, b, ...)
//   {name} {first} {last} {login} (the alias given, else the first name in
//   lower case)
//   {cols} {rows} {socket} {port} {root} {dropdir} {dropfile}
//   {logoff} (RFC 3339, UTC) {day} {weekday} {monthname} {month} {year}
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "hosts/profiles.h"

// The host's local date when the call starts.
struct HostLocalDate {
  int year = 1970, month = 1, day = 1;
  int weekday = 4;  // 0 Sunday
};

struct HostCallValues {
  int node = 1;
  std::string name = "Jane Public";  // the caller, as given
  std::string alias;                 // the name the host knows him by; empty: {login}'s own
  int columns = 80, rows = 24;       // his terminal
  int socket = -1;                   // the door's descriptor of his connection
  int port = 0;                      // the local TCP port the door connects to
  std::string root;                  // the host's directory
  std::string dropDirectory;         // the node's, absolute, without a final "/"
  std::string dropFile;              // the one the door is pointed at
  int64_t startSeconds = 0;          // the call's start, Unix time
  int minutes = 0;                   // the caller's time; 0: no limit
  HostLocalDate date;
};

// Fills the fields of text; false (and why in error) for a field it does
// not know or one the call has no value for.
bool HostFill(std::string_view text, const HostCallValues& values, std::string& out, std::string& error);

std::string HostNodeDirectory(const HostProfile& profile, const HostCallValues& values);
std::string HostDropFileName(const HostDropLayout& layout, const HostCallValues& values);
// The file's bytes: every line ended as the host ends it.
std::string HostDropFileText(const HostDropLayout& layout, const HostCallValues& values);
// The variables the host adds to the door's environment; BBSDEV_DRP beside
// a BBSDEV.DRP, as the format's discovery rule asks.
std::vector<std::pair<std::string, std::string>> HostEnvironment(const HostProfile& profile, HostDropKind kind,
                                                                 const HostCallValues& values);

// The drop files the host writes for a door pointed at kind.
std::vector<const HostDropLayout*> HostDropsWritten(const HostProfile& profile, HostDropKind kind);
// Whether every name, line and variable of the call can be filled; the
// first that cannot, in error ("{dorinfo}: ...").
bool HostCheckCall(const HostProfile& profile, HostDropKind kind, const HostCallValues& values, std::string& error);

// Whether the name is one a drop file can carry: printable ASCII, 1 to 35
// characters, no blank at either end. Why not in error.
bool HostValidUserName(std::string_view name, std::string& error);
// ENiGMA½'s DORINFO character for a node; 0 where it names none.
char HostEnigmaDorinfoCharacter(int node);
// "2026-08-29T20:00:00Z".
std::string HostRfc3339(int64_t unixSeconds);

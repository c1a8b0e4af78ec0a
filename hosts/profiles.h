// The BBS hosts hingeway-host plays, each a record of what that host does
// when it starts a door: where it lays out the node, which drop files it
// writes and with what, what the door gets as its descriptors, terminal and
// environment, how the caller reaches it, and what the host does when he
// hangs up. Measured under the real hosts or read from their own drop-file
// writers; hingeway-host(1) and --list --verbose say it in words.
#pragma once
#include <span>
#include <string>
#include <string_view>

enum class HostDropKind : unsigned char { Door32, DoorSys, Dorinfo, Bbsdev };

enum class HostLineEnd : unsigned char { CrLf, Lf };

// One line of a drop file that a host writes differently from the layout
// it shares with others (counted from 1).
struct HostLineChange {
  int line;
  const char* text;
};

// A drop file as one host writes it. Lines, names and environment values
// may hold fields in braces, filled for the call (see drop_files.h).
struct HostDropLayout {
  HostDropKind kind;
  const char* name;  // letter case as the host writes it
  HostLineEnd lineEnd;
  std::span<const char* const> lines;
  std::span<const HostLineChange> changes;  // this host's own values over the lines
  const char* says;                         // where it says the caller is, in words
};

// How the door reaches the caller.
enum class HostCaller : unsigned char {
  CallersTerminal, // a pseudo-terminal the host copies to and from the caller
  TcpServer,       // a local TCP port the door connects to, bridged to the caller
  RelayAndSocket,  // a relayed pseudo-terminal, and the caller's socket inherited too
  Socket,          // the caller's own socket inherited
  LoopbackPair,    // one end of a loopback TCP pair whose other end the host relays
  Sysop,           // nobody calls: the sysop at his own terminal
};

// What one of the door's standard descriptors is.
enum class HostStream : unsigned char {
  Terminal,  // the pseudo-terminal the host made for the door
  HostOwn,   // the host's own (its console)
  DevNull,
  LogPipe,   // a pipe whose lines the host logs
};

enum class HostTermios : unsigned char {
  Linux,        // as Linux makes a pseudo-terminal
  Cooked19200,  // ICANON ECHO ISIG, ICRNL, OPOST ONLCR, 19200 bps
};

// What the host does when the caller hangs up while the door runs.
enum class HostHangup : unsigned char {
  CloseTerminal,   // closes the door's pseudo-terminal (the kernel's SIGHUP)
  CloseRelay,      // closes its end of the door's connection
  Nothing,         // the door has the caller's socket and sees it close
  SignalSequence,  // SIGHUP, 5 s, SIGTERM, 5 s, SIGKILL
};

enum class HostStart : unsigned char {
  Exec,              // COMMAND ARG... as given
  SystemNodeSocket,  // system("COMMAND ARG... NODE SOCKET"): through /bin/sh -c
};

struct HostVariable {
  const char* name;
  const char* value;
};

struct HostProfile {
  const char* name = "";
  const char* summary = "";        // --list
  const char* host = "";           // the host and its mode, in words
  const char* nodeDirectory = "";  // below the host's root
  std::span<const HostDropLayout> drops;  // what it can write; the first is the default kind
  bool writesEveryDrop = false;  // all of them, whichever the door reads
  bool removesDrops = false;     // after the door ends
  HostCaller caller = HostCaller::CallersTerminal;
  HostStream in = HostStream::Terminal, out = HostStream::Terminal, err = HostStream::Terminal;
  int socketDescriptor = -1;   // the caller's connection among the door's descriptors; -1: none
  bool sessionLeader = false;  // the door leads a session whose controlling terminal is its pseudo-terminal
  HostTermios termios = HostTermios::Linux;
  int columns = 80, rows = 24;  // the door's pseudo-terminal
  bool callerSize = false;      // the caller's size (telnet NAWS) where he says it
  int relayRead = 4096;         // bytes the relay reads at a time
  HostStart start = HostStart::Exec;
  std::span<const HostVariable> environment;  // added to hingeway-host's own
  HostHangup hangup = HostHangup::CloseTerminal;
  int minutes = 0;  // the time the host gives the caller (BBSDEV.DRP's logoff time); 0: no limit
};

std::span<const HostProfile> HostProfiles();
const HostProfile* HostFindProfile(std::string_view name);

// DOOR32, DOORSYS, DORINFO, BBSDEV: as on hingeway-host's command line.
std::string_view HostDropKindName(HostDropKind kind);
bool HostParseDropKind(std::string_view name, HostDropKind& kind);
const HostDropLayout* HostFindDrop(const HostProfile& profile, HostDropKind kind);

// The door has a pseudo-terminal the host made for it.
bool HostMakesTerminal(const HostProfile& profile);
// The host copies the caller to and from the door (and does telnet for it).
bool HostRelays(const HostProfile& profile);

// The door's process: its pseudo-terminal, its descriptors, its start and
// its end; and reads and writes that never wait on any descriptor the host
// shares with it.
#pragma once
#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

#include "hosts/profiles.h"

struct HostPty {
  int master = -1, slave = -1;
};

// A pseudo-terminal of that size and those settings; the master does not block.
bool HostOpenPty(HostTermios termios, int columns, int rows, HostPty& pty, std::string& error);

struct HostSpawn {
  std::vector<std::string> argv;  // a name without "/" is looked up in PATH
  std::vector<std::pair<std::string, std::string>> environment;  // added to hingeway-host's own
  int stdio[3] = {-1, -1, -1};  // what becomes 0, 1, 2; -1: hingeway-host's own
  int extraSource = -1, extraTarget = -1;  // one more descriptor, at that number
  int controllingTerminal = -1;  // a new session with this terminal as its controlling one
};

struct HostChild {
  pid_t pid = -1;
  int pidfd = -1;  // readable when it has ended
};

// Starts the door with exactly those descriptors (every other one closed)
// and the default handling of every signal; false when it cannot start.
bool HostSpawnDoor(const HostSpawn& spawn, HostChild& child, std::string& error);

struct HostExit {
  bool exited = false;
  int code = 0;    // when exited
  int signal = 0;  // when a signal ended it
};

// Collects an ended door (its pidfd readable); false while it runs.
bool HostReap(HostChild& child, HostExit& exit);
// "SIGHUP".
std::string HostSignalName(int signal);
enum class HostSignal : unsigned char { Hangup, Terminate, Kill };
void HostSignalDoor(const HostChild& child, HostSignal signal, bool group);

// Bytes now, without waiting: >0 read or written, 0 the other side closed
// (reads), -1 nothing now (EAGAIN), -2 the descriptor failed (EIO too).
ssize_t HostRead(int fd, char* buffer, size_t size);
ssize_t HostWrite(int fd, const char* data, size_t size);

// A descriptor readable when hingeway-host is asked to stop (SIGTERM,
// SIGHUP, and SIGINT unless the door shares its terminal), and the signal.
int HostStopSignals(bool withInterrupt);
int HostStopSignalRead(int fd);

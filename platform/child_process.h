// Programs the door starts: the sysop's shell, a command a setting names.
// They get none of the caller's connections: every descriptor of ours is
// closed in them, and their standard input, output and error are the
// sysop's terminal or nothing at all. All but the sysop's shell run in a
// session of their own, without a controlling terminal, so not even
// /dev/tty leads them to a terminal the door may share with its caller.
#pragma once
#include <string>
#include <utility>
#include <vector>

struct ChildProgram {
  // Tried in turn until one starts; a name without a "/" is looked up in PATH.
  std::vector<std::string> candidates;
  std::vector<std::string> arguments;  // after the program's name
  std::vector<std::pair<std::string, std::string>> environment;  // set for it, beside ours
  // Standard input, output and error are the sysop's terminal (while it is
  // his: see terminal.h); otherwise they are /dev/null.
  bool sysopTerminal = false;
  // Ended (TERM, then KILL a second later) when still running after this
  // long; below 0 it is waited for as long as it runs.
  int timeoutMs = -1;
};

struct ChildResult {
  bool started = false;
  int exitCode = -1;    // its exit code, when it exited
  int signal = 0;       // the signal that ended it, if one did
  bool timedOut = false;
  std::string error;    // why nothing could be started
};

// Runs the program and waits for it. A request to end the door (SIGTERM,
// SIGHUP) ends the program too; the sysop's Ctrl-C and Ctrl-\ reach only it.
ChildResult ChildRun(const ChildProgram& program);

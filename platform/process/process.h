// Ending the program from any depth, the exit steps, the command line and
// the environment. ProgramEnd unwinds to ProgramRun, which runs the exit
// steps once (the last installed first) and returns the exit code, so a whole
// run mode can also be run inside a test.
#pragma once
#include <functional>
#include <string>
#include <string_view>
#include <vector>

struct ProgramExit {
  int code;
};

[[noreturn]] void ProgramEnd(int code);
using ExitStep = std::function<void()>;
void ProgramAddExitStep(ExitStep step);
// Words written after every exit step has run (a run-time error report), so
// an exit step that clears the screen cannot wipe them.
void ProgramSetLastWords(ExitStep words);
// Runs body with the exit steps installed by it; returns the exit code.
int ProgramRun(const std::function<void()>& body);
// ProgramRun in two halves, for a program whose run is not one function (a
// door built on the library calls the kit from its own main): the run begins
// (no exit steps yet), and later finishes with the exit code, running the
// exit steps and the last words once, as ProgramRun does after its body.
void ProgramBeginRun();
int ProgramFinishRun(int code);
// Why the run is ending, for an exit step that records it: the exit code,
// and a note in words ("signal SIGTERM", a run-time error's report), with
// the line saying why where there is one (a refused file's); the first note
// of a run stays, and it is empty when nothing gave one.
int ProgramExitCode();
void ProgramNoteEnd(std::string note, std::string why = {});
const std::string& ProgramEndNote();
const std::string& ProgramEndWhy();
bool ProgramRunning();  // inside ProgramRun

// Runs handler when the process exits (a return from main, exit()) with the
// status given there; false when it could not be installed. One handler.
bool ProgramOnExit(void (*handler)(int status));

// The command line after the program name, as DOS's ParamStr gives it:
// words split at runs of characters up to 32.
void ProgramSetArgs(std::vector<std::string> args);
int ParamCount();
std::string ParamStr(int index);  // 1-based; empty past the end

std::string EnvGet(std::string_view name);

// Signals: SIGTERM, SIGINT and SIGHUP end the program through ProgramEnd(0)
// at the next point where it waits; SIGPIPE is ignored, and so is SIGXFSZ (a
// write past a file-size limit fails like one to a full disk).
void ProgramInstallSignalHandlers();
void ProgramRequestTerminate();
bool ProgramTerminateRequested();
// A signal has asked the program to end (its exit steps may be running):
// whatever still waits for someone else should give up quickly.
bool ProgramEndingOnSignal();
// Ends the program if a signal asked for it (called wherever the program waits).
void ProgramCheckTerminate();
// poll() that a signal asking the program to end always wakes, also one that
// came just before it began (the handlers leave a byte in a pipe it watches
// too). The program is then ended as ProgramCheckTerminate does; returns what
// poll returned for the descriptors given (timeoutMs below 0: no limit).
struct pollfd;
int ProgramPoll(struct pollfd* fds, unsigned long count, int timeoutMs);

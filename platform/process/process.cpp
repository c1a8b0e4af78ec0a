#include "platform/process/process.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

namespace {
std::vector<ExitStep> exitSteps;
ExitStep lastWords;
std::vector<std::string> arguments;
int runDepth = 0;
volatile std::sig_atomic_t terminateRequested = 0;
volatile std::sig_atomic_t terminateSignal = 0;  // the signal that asked; 0: a request
bool endingOnSignal = false;
bool exitStepsRunning = false;
int exitCode = 0;
std::string endNote;
std::string endWhy;

// A pipe the signal handler writes a byte to, so a wait in ProgramPoll is
// woken by a signal that came just before it began as well as during it.
int wakeRead = -1, wakeWrite = -1;

void OnSignal(int signal) {
  terminateSignal = signal;
  terminateRequested = 1;
  if (wakeWrite >= 0) {
    const int saved = errno;
    [[maybe_unused]] const ssize_t n = write(wakeWrite, "", 1);
    errno = saved;
  }
}

// A descriptor of ours kept clear of standard input, output and error, which
// may be closed at start and must stay so.
int AboveStandard(int fd) {
  if (fd < 0 || fd > 2) return fd;
  const int high = fcntl(fd, F_DUPFD_CLOEXEC, 3);
  close(fd);
  return high;
}

// The end note of a run that a signal (or a request in the program) ended.
std::string TerminationNote(int signal) {
  switch (signal) {
    case 0: return "end requested";
    case SIGTERM: return "signal SIGTERM";
    case SIGINT: return "signal SIGINT";
    case SIGHUP: return "signal SIGHUP";
    default: return "signal " + std::to_string(signal);
  }
}
}  // namespace

void ProgramEnd(int code) { throw ProgramExit{code}; }

void ProgramAddExitStep(ExitStep step) { exitSteps.push_back(std::move(step)); }

void ProgramSetLastWords(ExitStep words) { lastWords = std::move(words); }

void ProgramBeginRun() {
  ++runDepth;
  exitSteps.clear();
  lastWords = nullptr;
  endNote.clear();
  endWhy.clear();
}

int ProgramFinishRun(int code) {
  exitCode = code;
  // Each step runs once; a step that ends the program itself only ends that step.
  exitStepsRunning = true;
  while (!exitSteps.empty()) {
    ExitStep step = std::move(exitSteps.back());
    exitSteps.pop_back();
    try {
      step();
    } catch (const ProgramExit&) {
    }
  }
  exitStepsRunning = false;
  if (lastWords) {
    const ExitStep words = std::move(lastWords);
    lastWords = nullptr;
    try {
      words();
    } catch (const ProgramExit&) {
    }
  }
  terminateRequested = 0;
  endingOnSignal = false;
  --runDepth;
  return code;
}

int ProgramRun(const std::function<void()>& body) {
  ProgramBeginRun();
  int code = 0;
  try {
    body();
  } catch (const ProgramExit& e) {
    code = e.code;
  }
  return ProgramFinishRun(code);
}

bool ProgramRunning() { return runDepth > 0; }

int ProgramExitCode() { return exitCode; }

void ProgramNoteEnd(std::string note, std::string why) {
  if (!endNote.empty()) return;
  endNote = std::move(note);
  endWhy = std::move(why);
}

const std::string& ProgramEndNote() { return endNote; }
const std::string& ProgramEndWhy() { return endWhy; }

void ProgramSetArgs(std::vector<std::string> args) {
  // The parameters are the words of the command tail, split at runs of
  // characters up to 32, as DOS gives them: a host that passes "/N2 /PC:\X"
  // as one argument still gives two parameters.
  arguments.clear();
  for (const std::string& arg : args) {
    std::string word;
    for (char c : arg) {
      if (static_cast<unsigned char>(c) <= 32) {
        if (!word.empty()) arguments.push_back(word);
        word.clear();
      } else {
        word += c;
      }
    }
    if (!word.empty()) arguments.push_back(word);
  }
}
int ParamCount() { return int(arguments.size()); }
std::string ParamStr(int index) {
  if (index < 1 || index > int(arguments.size())) return {};
  return arguments[size_t(index - 1)];
}

namespace {
void (*exitHandler)(int) = nullptr;
void OnProcessExit(int status, void*) {
  if (exitHandler) exitHandler(status);
}
}  // namespace

bool ProgramOnExit(void (*handler)(int status)) {
  // glibc's on_exit: unlike atexit, the handler learns the exit status.
  const bool installed = exitHandler != nullptr || on_exit(OnProcessExit, nullptr) == 0;
  if (installed) exitHandler = handler;
  return installed;
}

std::string EnvGet(std::string_view name) {
  const char* v = std::getenv(std::string(name).c_str());
  return v ? std::string(v) : std::string();
}

void ProgramInstallSignalHandlers() {
  if (wakeRead < 0) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
      wakeRead = AboveStandard(fds[0]);
      wakeWrite = AboveStandard(fds[1]);
    }
  }
  struct sigaction sa = {};
  sa.sa_handler = OnSignal;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGHUP, &sa, nullptr);
  signal(SIGPIPE, SIG_IGN);
  // A file-size limit makes the write fail (a full disk to the program)
  // instead of killing the door with the sysop's terminal left raw.
  signal(SIGXFSZ, SIG_IGN);
}

void ProgramRequestTerminate() {
  terminateSignal = 0;
  terminateRequested = 1;
  if (wakeWrite >= 0) {
    [[maybe_unused]] const ssize_t n = write(wakeWrite, "", 1);
  }
}
bool ProgramTerminateRequested() { return terminateRequested != 0; }
bool ProgramEndingOnSignal() { return endingOnSignal || terminateRequested != 0; }

void ProgramCheckTerminate() {
  if (terminateRequested && !exitStepsRunning && runDepth > 0) {
    terminateRequested = 0;
    endingOnSignal = true;
    ProgramNoteEnd(TerminationNote(terminateSignal));
    ProgramEnd(0);
  }
}

int ProgramPoll(struct pollfd* fds, unsigned long count, int timeoutMs) {
  ProgramCheckTerminate();
  if (wakeRead < 0) {  // no handlers installed: nothing to be woken for
    const int r = poll(fds, nfds_t(count), timeoutMs);
    if (r < 0 && errno == EINTR) ProgramCheckTerminate();
    return r;
  }
  // A signal that came after the check above has left a byte in the pipe, so
  // the poll returns at once.
  std::vector<pollfd> all(fds, fds + count);
  all.push_back({wakeRead, POLLIN, 0});
  int r = poll(all.data(), all.size(), timeoutMs);
  const int error = errno;
  for (unsigned long i = 0; i < count; ++i) fds[i].revents = all[i].revents;
  if (r > 0 && all.back().revents) {
    char drain[64];
    while (read(wakeRead, drain, sizeof drain) > 0) {
    }
    --r;
  }
  ProgramCheckTerminate();
  errno = error;
  return r;
}

// A 1 MiB ANSI screen file sent through DoorShowFile to a caller on a socket
// and on a pseudo-terminal, over the FOSSIL path and the internal UART path,
// against a plain copy of the same file to the same kind of connection.
// The caller is a thread that reads everything as fast as it comes; an
// iteration ends when the caller has the whole file.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <string>
#include <thread>

#include "comm/comm_port.h"
#include "comm/uart.h"
#include "doorkit/session.h"
#include "doorkit/show_file.h"
#include "platform/line/line.h"
#include "platform/pc/fossil_driver.h"
#include "platform/pc/pc_io.h"
#include "platform/platform.h"

namespace {

constexpr const char* FileName = "/tmp/hingeway-bench-1mib.ans";
// Shown by its name without extension, so it is found as an ANSI screen and
// sent without pause prompts.
constexpr const char* ScreenName = "/tmp/hingeway-bench-1mib";
constexpr const char* Trailer = "<<END-OF-FILE>>";

std::string MakeAnsiFile() {
  static const char* colours[] = {"\x1b[0;31m", "\x1b[1;32m", "\x1b[0;33;44m", "\x1b[1;37m", "\x1b[0;36m"};
  std::string text;
  int row = 0;
  while (text.size() < (1u << 20)) {
    text += colours[row % 5];
    text += "\xC9\xCD\xCD\xCD\xBB Tumblerock vault ";
    for (int i = 0; i < 40; ++i) text += char(0xB0 + (i + row) % 3);
    text += "\x1b[K\r\n";
    ++row;
  }
  text.resize(1u << 20);
  return text;
}

enum class Kind { Socket, Pty };

struct Connection {
  int door = -1, caller = -1;
  std::string spec;
};

Connection Connect(Kind kind) {
  Connection c;
  if (kind == Kind::Socket) {
    int fds[2];
    socketpair(AF_UNIX, SOCK_STREAM, 0, fds);
    c.door = fds[0];
    c.caller = fds[1];
    c.spec = "fd:" + std::to_string(c.door) + ",raw";
  } else {
    char name[256];
    int master, slave;
    openpty(&master, &slave, name, nullptr, nullptr);
    c.door = slave;  // the plain copy writes here, the door too: handed over as a host's bridge
    c.caller = master;
    // Handed over, as a host hands a caller's pseudo-terminal to a door. (Named
    // as a device, a pseudo-terminal stands for a modem line and is carried at
    // the caller's speed.)
    c.spec = "fd:" + std::to_string(slave);
    (void)name;
  }
  return c;
}

// Reads until the trailer arrives; counts the bytes.
void Caller(int fd, std::atomic<size_t>& got) {
  std::string tail;
  char buf[65536];
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 5000) <= 0) return;
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) return;
    got += size_t(n);
    tail.append(buf, size_t(n));
    if (tail.size() > 64) tail.erase(0, tail.size() - 64);
    if (tail.find(Trailer) != std::string::npos) return;
  }
}

void PlainCopy(benchmark::State& state, Kind kind) {
  const std::string file = MakeAnsiFile() + Trailer;
  Connection c = Connect(kind);
  if (kind == Kind::Pty) {
    termios t;
    tcgetattr(c.door, &t);
    cfmakeraw(&t);
    tcsetattr(c.door, TCSANOW, &t);
  }
  for (auto _ : state) {
    std::atomic<size_t> got{0};
    std::thread reader(Caller, c.caller, std::ref(got));
    for (size_t done = 0; done < file.size();) {
      const ssize_t n = write(c.door, file.data() + done, file.size() - done);
      if (n <= 0) break;
      done += size_t(n);
    }
    reader.join();
    if (got < file.size()) state.SkipWithError("the caller did not get the whole file");
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(1u << 20));
  close(c.door);
  close(c.caller);
}

void ShowFile(benchmark::State& state, Kind kind, bool fossil) {
  {
    FILE* f = std::fopen(FileName, "wb");
    const std::string file = MakeAnsiFile();
    std::fwrite(file.data(), 1, file.size(), f);
    std::fclose(f);
  }
  Connection c = Connect(kind);
  LineCloseAll();
  PcReset();
  UartInit();
  CommInit();
  DoorSessionReset();
  Platform.interrupt14 = FossilDriverInterrupt;
  LineSetConnection(1, c.spec);
  Session.LocalMode = false;
  Session.AnsiEnabled = true;
  Session.GraphicsLevel = 3;
  Session.PortNumber = 1;
  Session.BaudRate = 38400;
  if (fossil)
    CommUseFossil();
  else
    CommUseInternal();
  CommOpen(1);
  CommSetBaud(38400);
  Session.PortOpen = CommOpenOk();
  for (auto _ : state) {
    std::atomic<size_t> got{0};
    std::thread reader(Caller, c.caller, std::ref(got));
    Session.MorePrompt = false;
    DoorShowFile(ScreenName);
    for (const char* p = Trailer; *p; ++p) CommSendByte(uint8_t(*p));
    CommFlushOutput();
    PlatformFlush();
    reader.join();
    if (got < (1u << 20)) state.SkipWithError("the caller did not get the whole file");
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(1u << 20));
  CommClose();
  LineCloseAll();
  close(c.door);
  close(c.caller);
  std::remove(FileName);
}

void BM_PlainCopySocket(benchmark::State& s) { PlainCopy(s, Kind::Socket); }
void BM_ShowFileSocketFossil(benchmark::State& s) { ShowFile(s, Kind::Socket, true); }
void BM_ShowFileSocketInternal(benchmark::State& s) { ShowFile(s, Kind::Socket, false); }
void BM_PlainCopyPty(benchmark::State& s) { PlainCopy(s, Kind::Pty); }
void BM_ShowFilePtyFossil(benchmark::State& s) { ShowFile(s, Kind::Pty, true); }
void BM_ShowFilePtyInternal(benchmark::State& s) { ShowFile(s, Kind::Pty, false); }

BENCHMARK(BM_PlainCopySocket)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ShowFileSocketFossil)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ShowFileSocketInternal)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainCopyPty)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ShowFilePtyFossil)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ShowFilePtyInternal)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  std::signal(SIGPIPE, SIG_IGN);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

// How fast AnsiWrite draws a mixed ANSI screen into the in-memory console,
// against libvterm fed the same bytes in the same run. AnsiWrite must never be
// what limits a screen file; the goal is to be at least as fast as libvterm.
//
//   ./build/bench/ansi_throughput
//
// prints Google Benchmark's table, then the ratios ours / libvterm.
#include <benchmark/benchmark.h>
#include <vterm.h>

#include <cstdio>
#include <map>
#include <string>

#include "ansi/ansi.h"
#include "platform/terminal/console.h"

namespace {

std::string At(int row, int column) { return "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H"; }

// Screens like those a door shows: clears, framed boxes in colour, text at
// positions, colour changes every few words, lines that wrap, scrolling.
std::string MixedScreens() {
  std::string s;
  unsigned seed = 1;
  auto next = [&](unsigned n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % n;
  };
  for (int screen = 0; screen < 8; ++screen) {
    s += "\x1b[0m\x1b[2J\x1b[H";
    s += "\x1b[0;1;34;44m" + At(2, 5) + "\xc9" + std::string(68, '\xcd') + "\xbb";
    for (int row = 3; row <= 8; ++row) s += At(row, 5) + "\xba\x1b[0;44m" + std::string(68, ' ') + "\x1b[1;34m\xba";
    s += At(9, 5) + "\xc8" + std::string(68, '\xcd') + "\xbc";
    s += At(5, 20) + "\x1b[1;33mWelcome to the vault, caller!";
    for (int line = 0; line < 30; ++line) {
      s += "\x1b[0;3" + std::to_string(next(8)) + "m";
      const int words = 3 + int(next(10));
      for (int w = 0; w < words; ++w) {
        if (next(3) == 0) s += "\x1b[1;3" + std::to_string(next(8)) + "m";
        s += std::string(1 + next(9), char('a' + next(26))) + " ";
      }
      if (next(4) == 0) s += "\xb0\xb1\xb2\xdb\xdb\xb2\xb1\xb0";
      if (next(5) == 0) s += "\x1b[K";
      if (next(6) == 0) s += std::string(90 + next(60), '-');  // wraps
      s += "\r\n";
    }
    s += At(24, 1) + "\x1b[0;44m\x1b[K\x1b[1;37m Time left: 42 min\x1b[0m";
  }
  return s;
}

const std::string& Input() {
  static const std::string input = MixedScreens();
  return input;
}

void ResetLocalScreen() {
  ConsoleReset();
  AnsiReset();
}

struct Vt {
  VTerm* vt;
  Vt() : vt(vterm_new(25, 80)) {
    vterm_set_utf8(vt, 0);  // the same single bytes as ours
    vterm_screen_reset(vterm_obtain_screen(vt), 1);
  }
  ~Vt() { vterm_free(vt); }
};

void BM_AnsiWrite(benchmark::State& state) {
  const std::string& in = Input();
  ResetLocalScreen();
  for (auto _ : state) {
    AnsiWrite(in);
    benchmark::DoNotOptimize(Console.videoMemory[0]);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in.size()));
}

void BM_Vterm(benchmark::State& state) {
  const std::string& in = Input();
  Vt vt;
  for (auto _ : state) vterm_input_write(vt.vt, in.data(), in.size());
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in.size()));
}

// A screen file reaches AnsiWrite one byte per DoorWrite.
void BM_AnsiWriteByteByByte(benchmark::State& state) {
  const std::string& in = Input();
  ResetLocalScreen();
  for (auto _ : state) {
    for (const char& c : in) AnsiWrite(std::string_view(&c, 1));
    benchmark::DoNotOptimize(Console.videoMemory[0]);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in.size()));
}

void BM_VtermByteByByte(benchmark::State& state) {
  const std::string& in = Input();
  Vt vt;
  for (auto _ : state)
    for (const char& c : in) vterm_input_write(vt.vt, &c, 1);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in.size()));
}

BENCHMARK(BM_AnsiWrite);
BENCHMARK(BM_Vterm);
BENCHMARK(BM_AnsiWriteByteByByte);
BENCHMARK(BM_VtermByteByByte);

// Keeps each benchmark's throughput (the mean, when repeated) so the ratios
// can be printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> bytesPerSecond;
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      const auto it = run.counters.find("bytes_per_second");
      if (it == run.counters.end()) continue;
      if (run.run_type == Run::RT_Iteration || run.aggregate_name == "mean")
        bytesPerSecond[run.run_name.function_name] = it->second.value;
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  std::printf("\ninput: %zu bytes of mixed ANSI screens\n", Input().size());
  const std::pair<const char*, const char*> pairs[] = {{"BM_AnsiWrite", "BM_Vterm"},
                                                       {"BM_AnsiWriteByteByByte", "BM_VtermByteByByte"}};
  for (const auto& [ours, theirs] : pairs) {
    const auto a = reporter.bytesPerSecond.find(ours), b = reporter.bytesPerSecond.find(theirs);
    if (a == reporter.bytesPerSecond.end() || b == reporter.bytesPerSecond.end() || b->second <= 0) continue;
    std::printf("%-24s %8.1f MB/s   %-20s %8.1f MB/s   ratio %.2f\n", ours, a->second / 1e6, theirs,
                b->second / 1e6, a->second / b->second);
  }
  return 0;
}

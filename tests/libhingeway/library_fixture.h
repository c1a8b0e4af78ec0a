// The library's entry points run in-process over the fake platform: the
// platform set-up is the fake's, and the end of the process is an exception
// the test catches, so a test sees every end of a session (the exit hook,
// the kit's exit steps, the exit code) and goes on to the next.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hingeway/hingeway.h"
#include "libhingeway/internal.h"
#include "platform/process/process.h"
#include "tests/support/fake_platform.h"

// The process "ended" with this code.
struct ProcessEnded {
  int code;
};

// What the exit hook was told, each time it ran.
struct ExitCall {
  int reason;
  int code;
};

class LibraryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    HingewayResetForTest();
    realExit = HwProcessExit;
    HwPlatformSetup = [](bool) {};
    HwProcessExit = [](int code) { throw ProcessEnded{code}; };
    exits.clear();
  }

  void TearDown() override {
    // A test that left its session open finishes the kit's run quietly.
    if (HwSession.phase == HwPhase::Open) ProgramFinishRun(0);
    HwSession = hw_session{};
    HwProcessExit = realExit;
  }

  // A door directory: the control file (its first line BBSTYPE DOOR32 and
  // these lines after it) and a DOOR32.SYS for a caller on line (a telnet
  // caller on COM1, reached through the fake FOSSIL).
  void WriteDoor(const std::vector<std::string>& controlLines = {}, int minutes = 60, bool ansi = true,
                 int node = 3) {
    std::string control = "BBSTYPE DOOR32\r\nSYSOPFIRST Alder\r\nSYSOPLAST Finch\r\nBBSNAME The Test BBS\r\n"
                          "LOGFILE door.log\r\n";
    for (const std::string& line : controlLines) control += line + "\r\n";
    dir.write("TEST.CTL", control);
    dir.write("DOOR32.SYS", "2\r\n-1\r\n38400\r\nTest host\r\n7\r\nJane Public\r\n\r\n20\r\n" +
                                std::to_string(minutes) + "\r\n" + (ansi ? "1" : "0") + "\r\n" +
                                std::to_string(node) + "\r\n");
  }

  // hw_new, the exit hook that records its calls, hw_start; the caller's
  // bytes from the start on are dropped, so a test sees only its own.
  hw_session* Start(std::vector<std::string> args = {}) {
    hw_session* s = hw_new();
    EXPECT_NE(s, nullptr);
    EXPECT_EQ(hw_set_exit_hook(s, RecordExit, this), HW_OK);
    args.insert(args.begin(), "door");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    EXPECT_EQ(hw_start(s, int(args.size()), argv.data(), "TEST.CTL"), HW_OK);
    Fake.sentToCaller.clear();
    return s;
  }

  // Runs a call that must end the session; returns the exit code.
  template <typename Call>
  int EndedBy(Call&& call) {
    try {
      call();
    } catch (const ProcessEnded& e) {
      return e.code;
    }
    ADD_FAILURE() << "the session did not end";
    return -1;
  }

  static void RecordExit(hw_session*, int reason, int code, void* user) {
    static_cast<LibraryTest*>(user)->exits.push_back({reason, code});
  }

  TempDir dir;
  std::vector<ExitCall> exits;
  void (*realExit)(int) = nullptr;
};

/*
 * Checks that ProgramRun returns the code its body ended with, after running the exit steps newest
 * first, and that program arguments are split into words counted from one.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/process/process.h"
#include "tests/support/fake_platform.h"

TEST(ProcessTest, ExitStepsRunOnceLastInstalledFirstWhateverEndsTheRun) {
  std::vector<std::string> order;
  const int code = ProgramRun([&] {
    ProgramAddExitStep([&] { order.push_back("earlier"); });
    ProgramAddExitStep([&] {
      order.push_back("door exit");
      ProgramEnd(9);  // a step that ends the program ends only itself
    });
    ProgramEnd(3);
  });
  EXPECT_EQ(code, 3);
  EXPECT_EQ(order, (std::vector<std::string>{"door exit", "earlier"}));
  EXPECT_EQ(ProgramRun([] {}), 0);
}

TEST(ProcessTest, ATerminateRequestEndsTheRunWithZeroAtTheNextWait) {
  HingewayResetForTest();
  int steps = 0;
  const int code = ProgramRun([&] {
    ProgramAddExitStep([&] { ++steps; });
    ProgramRequestTerminate();
    // The request alone does not unwind the body; this idle call does, so the line after it must
    // not be reached.
    Platform.idle(10);
    ADD_FAILURE() << "the wait should have ended the program";
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(steps, 1);
}

TEST(ProcessTest, ParametersAreOneBased) {
  ProgramSetArgs({"/M", "x"});
  EXPECT_EQ(ParamCount(), 2);
  EXPECT_EQ(ParamStr(1), "/M");
  EXPECT_EQ(ParamStr(3), "");
  // One argument holding several words gives several parameters.
  ProgramSetArgs({"/N2 /PC:\\X", "", "\t/L"});
  // Blanks and tabs separate words and the empty argument adds none: /N2, /PC:\X and /L make
  // three.
  EXPECT_EQ(ParamCount(), 3);
  EXPECT_EQ(ParamStr(2), "/PC:\\X");
  EXPECT_EQ(ParamStr(3), "/L");
  ProgramSetArgs({});
}

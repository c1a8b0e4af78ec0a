// A screen file goes out in runs between key checks; a key must still be
// acted on at the byte where it was seen, with both screens showing exactly
// the bytes before it.
#include <gtest/gtest.h>

#include <string>

#include "comm/comm_port.h"
#include "doorkit/session.h"
#include "doorkit/show_file.h"
#include "platform/process/process.h"
#include "platform/terminal/console.h"
#include "tests/support/fake_platform.h"

namespace {

// Puts a key in the caller's queue at the chosen key check, a status call
// (03h): sends never look at the line.
struct KeyAtCheck {
  int checkNumber = 0;  // 1-based; 0: never
  char key = 3;
  int checksSeen = 0;
  int sends = 0;
};
KeyAtCheck keyAt;
void (*recordingDriver)(Registers&) = nullptr;

// The recording driver, with the key put in first.
void KeyInjectingDriver(Registers& r) {
  const uint8_t function = r.ah();
  if (function == 0x01) ++keyAt.sends;
  if (function == 0x03 && ++keyAt.checksSeen == keyAt.checkNumber) Fake.callerQueue += keyAt.key;
  recordingDriver(r);
}

std::string FileOf(size_t size) {
  std::string text;
  for (size_t i = 0; i < size; ++i) text += (i % 64 == 62) ? '\r' : (i % 64 == 63) ? '\n' : char('A' + i % 26);
  return text;
}

class ShowFileKeyPositionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    HingewayResetForTest();
    FakeOpenRemoteDoor();
    recordingDriver = Platform.interrupt14;
    Platform.interrupt14 = KeyInjectingDriver;
    keyAt = KeyAtCheck{};
  }
  TempDir dir;
};

TEST_F(ShowFileKeyPositionTest, CtrlCStopsAtTheByteWhereItWasSeen) {
  const std::string file = FileOf(2000);
  // Inside the first run, at a run's end and start, and several runs in.
  for (int check : {1, 2, 100, 255, 256, 257, 511, 1234, 2000}) {
    SetUp();
    dir.write("PIC.ANS", file);
    keyAt.checkNumber = check;
    ProgramRun([] { DoorShowFile("PIC"); });
    // The byte read with the key check that saw Ctrl-C is not shown.
    const std::string before = file.substr(0, size_t(check - 1));
    EXPECT_EQ(Fake.sentToCaller, before + "\r\n") << "key at check " << check;
    EXPECT_EQ(Fake.localOutput, before + "\r\n") << "key at check " << check;
    EXPECT_EQ(keyAt.sends, check + 1) << "one send per byte, key at check " << check;
  }
}

TEST_F(ShowFileKeyPositionTest, CtrlSHaltsWithEverythingBeforeItShown) {
  const std::string file = FileOf(1000);
  for (int check : {1, 300, 1000}) {
    SetUp();
    dir.write("PIC.ANS", file);
    keyAt.checkNumber = check;
    keyAt.key = 19;
    FakeCallerBytes("y", 5000);
    std::string sentWhileHalted, shownWhileHalted;
    Fake.onIdle = [&] {
      if (sentWhileHalted.empty()) sentWhileHalted = Fake.sentToCaller, shownWhileHalted = Fake.localOutput;
    };
    ProgramRun([] { DoorShowFile("PIC"); });
    const std::string before = file.substr(0, size_t(check - 1));
    EXPECT_EQ(sentWhileHalted, before) << "key at check " << check;
    EXPECT_EQ(shownWhileHalted, before) << "key at check " << check;
    EXPECT_EQ(Fake.sentToCaller, file + "\x1b[0;37m") << "key at check " << check;
    EXPECT_EQ(Fake.localOutput, file) << "key at check " << check;
  }
}

TEST_F(ShowFileKeyPositionTest, EveryByteIsSentOnceWithAKeyCheckEach) {
  for (size_t size : {size_t(1), size_t(254), size_t(255), size_t(256), size_t(5000)}) {
    SetUp();
    const std::string file = FileOf(size);
    dir.write("PIC.ANS", file);
    ProgramRun([] { DoorShowFile("PIC"); });
    EXPECT_EQ(Fake.sentToCaller, file + "\x1b[0;37m") << size;
    EXPECT_EQ(Fake.localOutput, file) << size;
    EXPECT_EQ(keyAt.checksSeen, int(size)) << size;
    EXPECT_EQ(keyAt.sends, int(size) + 7) << size;
  }
}

}  // namespace

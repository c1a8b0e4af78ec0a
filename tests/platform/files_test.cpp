/*
 * Exercises the DOS-style file calls against real files in a temporary directory: name lookup,
 * error numbers, text lines, records in place and range locks. Each test plants its files through
 * the fixture's directory and then opens them by bare or DOS-style names. The lock tests have a
 * second holder take a range and measure the wait on the fake clock, so the time they check is
 * counted, not slept.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/files/files.h"
#include "platform/process/process.h"
#include "tests/support/fake_platform.h"
#include "tests/support/lock_holder.h"

class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override { HingewayResetForTest(); }
  TempDir dir;
};

TEST_F(FilesTest, DosPathsFindFilesInAnyLetterCaseWithExactSpellingWinning) {
  dir.write("bbs/node1/DOOR.SYS", "upper");
  dir.write("bbs/node1/door.sys", "lower");
  dir.write("bbs/node1/tmb.ans", "screen");
  struct Case {
    const char* dos;
    const char* contents;
  } cases[] = {
      {"BBS\\NODE1\\DOOR.SYS", "upper"},
      {"bbs/node1/door.sys", "lower"},
      {"bbs\\NODE1\\TMB.ANS", "screen"},
  };
  for (const Case& c : cases) {
    std::string contents;
    ASSERT_EQ(FileReadAll(c.dos, contents), 0) << c.dos;
    EXPECT_EQ(contents, c.contents) << c.dos;
  }
  // Door.Sys matches neither planted spelling exactly, so only success is checked; which of the
  // two files was read is left open.
  std::string contents;
  EXPECT_EQ(FileReadAll("BBS\\NODE1\\Door.Sys", contents), 0);  // either spelling will do
  // An absolute directory upper-cased by the kit, with a DOS separator, still resolves.
  EXPECT_EQ(FileReadAll(dir.path + "/BBS\\NODE1\\TMB.ANS", contents), 0);
  EXPECT_EQ(contents, "screen");
}

TEST_F(FilesTest, FailuresCarryDosErrorNumbers) {
  DosFile f;
  EXPECT_EQ(FileOpen(f, "MISSING.DAT", OpenMode::Read), DosError::FileNotFound);
  // The missing part decides the number: a missing last name is FileNotFound, a missing directory
  // before it PathNotFound, for opening and creating alike.
  EXPECT_EQ(FileOpen(f, "NODIR\\MISSING.DAT", OpenMode::Read), DosError::PathNotFound);
  EXPECT_EQ(FileCreate(f, "NODIR\\NEW.DAT"), DosError::PathNotFound);
  mkdir("adir", 0755);
  EXPECT_EQ(FileOpen(f, "adir", OpenMode::Read), DosError::AccessDenied);
  // A directory is refused with AccessDenied when opened, yet the yes-or-no questions answer as if
  // nothing were there.
  EXPECT_FALSE(FileCanRead("adir"));
  EXPECT_FALSE(FileFound("adir"));
  EXPECT_EQ(FileDelete("MISSING.DAT"), DosError::FileNotFound);
}

TEST_F(FilesTest, RunTimeErrorReportsOnTheLocalScreenAndExitsWithTheNumber) {
  const int code = ProgramRun([] {
    DosFile f;
    IoCheck(FileOpen(f, "TMBLR.CFG", OpenMode::Read), "TMBLR.CFG");
  });
  EXPECT_EQ(code, 2);
  EXPECT_NE(ScreenText().find("Runtime error 2: File not found (TMBLR.CFG)"), std::string::npos);
}

// Ctrl-Z ends the text even with more bytes behind it, so "two" is never returned. A line keeps
// its first 255 characters and the rest is dropped: 300 a's give one line of 255, and the next
// line is "b", not the 45 left over.
TEST_F(FilesTest, TextLinesEndAtCrCrLfOrLoneLfAndStopAtCtrlZ) {
  struct Case {
    std::string contents;
    std::vector<std::string> lines;
  } cases[] = {
      {"one\r\ntwo\r\n", {"one", "two"}},
      {"one\ntwo\n", {"one", "two"}},
      {"one\rtwo", {"one", "two"}},
      {"one\r\n\r\nthree", {"one", "", "three"}},
      {"one\n\rtwo", {"one", "", "two"}},  // LF then CR: two line ends
      {"one\x1atwo\r\n", {"one"}},
      {"\x1a", {}},
      {"", {}},
      {std::string(300, 'a') + "\r\nb", {std::string(255, 'a'), "b"}},
  };
  for (const Case& c : cases) {
    dir.write("T.TXT", c.contents);
    TextReader r;
    ASSERT_EQ(TextOpen(r, "T.TXT"), 0);
    std::vector<std::string> lines;
    std::string line;
    while (TextReadLine(r, line)) lines.push_back(line);
    TextClose(r);
    EXPECT_EQ(lines, c.lines) << c.contents.substr(0, 20);
  }
}

TEST_F(FilesTest, RecordsAreWrittenAndReadInPlace) {
  DosFile f;
  ASSERT_EQ(FileCreate(f, "R.DAT"), 0);
  ASSERT_EQ(FileWrite(f, "abcdef", 6), 0);
  // Writing at offset 2 replaces "cd" and leaves the length at 6.
  ASSERT_EQ(FileSeek(f, 2), 0);
  ASSERT_EQ(FileWrite(f, "XY", 2), 0);
  uint64_t size = 0;
  ASSERT_EQ(FileSize(f, size), 0);
  EXPECT_EQ(size, 6u);
  ASSERT_EQ(FileClose(f), 0);
  EXPECT_EQ(dir.read("R.DAT"), "abXYef");
  ASSERT_EQ(FileOpen(f, "r.dat", OpenMode::SharedReadWrite), 0);
  ASSERT_EQ(FileLock(f, 0, 3), 0);
  char buf[8];
  size_t got = 0;
  // Asking for 8 bytes of a 6-byte file is no error; the count tells how many came.
  ASSERT_EQ(FileRead(f, buf, sizeof buf, got), 0);
  EXPECT_EQ(got, 6u);
  ASSERT_EQ(FileUnlock(f, 0, 3), 0);
  FileClose(f);
}

// A range another program holds is tried again on the platform's clock, for
// LockPatienceMs at most over all the locks of one open file; then the lock
// is given up and the caller goes on without it.
TEST_F(FilesTest, ALockHeldElsewhereIsWaitedForOnTheClockAndThenGivenUp) {
  dir.write("USERS.DAT", std::string(3000, 'u'));
  LockHolder holder(dir.path + "/USERS.DAT", 1500, 1500);
  DosFile f;
  ASSERT_EQ(FileOpen(f, "USERS.DAT", OpenMode::SharedReadWrite), 0);
  uint64_t start = Fake.nowMs;
  EXPECT_EQ(FileLock(f, 1500, 1500), DosError::LockViolation);
  EXPECT_EQ(Fake.nowMs - start, LockPatienceMs);
  // The file's patience is spent: another held range is given up at once,
  // a free one is still taken.
  start = Fake.nowMs;
  // Bytes 2000 to 2009 lie inside the held 1500 to 2999, while the next lock ends at 1499, just
  // short of it.
  EXPECT_EQ(FileLock(f, 2000, 10), DosError::LockViolation);
  EXPECT_EQ(FileLock(f, 0, 1500), DosError::None);
  EXPECT_EQ(Fake.nowMs, start);
  ASSERT_EQ(FileUnlock(f, 0, 1500), 0);
  // Opened again, the file has its patience back.
  ASSERT_EQ(FileOpen(f, "USERS.DAT", OpenMode::SharedReadWrite), 0);
  start = Fake.nowMs;
  // A length of 0 is not an empty range: starting at 0, it still meets the range held from 1500
  // on.
  EXPECT_EQ(FileLock(f, 0, 0), DosError::LockViolation);
  EXPECT_EQ(Fake.nowMs - start, LockPatienceMs);
  FileClose(f);
}

TEST_F(FilesTest, ALockReleasedWhileWeWaitIsTaken) {
  dir.write("TMBWIN.DAT", "");
  // The delay hook below captures nothing, so what it uses must be static; the count is set to 0
  // again because a static outlives one run of the test.
  static LockHolder* holder = nullptr;
  LockHolder held(dir.path + "/TMBWIN.DAT", 0, 0);
  holder = &held;
  static int pauses = 0;
  pauses = 0;
  Platform.delay = [](uint32_t ms) {
    Fake.nowMs += ms;
    // The first try and those after pauses one and two fail; the release comes in the third pause,
    // so the next try succeeds after exactly three retry intervals.
    if (++pauses == 3) holder->release();
  };
  DosFile f;
  ASSERT_EQ(FileOpen(f, "TMBWIN.DAT", OpenMode::SharedReadWrite), 0);
  const uint64_t start = Fake.nowMs;
  EXPECT_EQ(FileLock(f, 0, 0), DosError::None);
  EXPECT_EQ(Fake.nowMs - start, 3 * LockRetryMs);
  EXPECT_EQ(FileUnlock(f, 0, 0), 0);
  FileClose(f);
}

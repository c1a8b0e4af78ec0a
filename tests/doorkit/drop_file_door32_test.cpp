#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "doorkit/drop_files.h"
#include "doorkit/session.h"
#include "platform/line/descriptors.h"
#include "platform/line/line.h"
#include "tests/doorkit/drop_file_support.h"

namespace {

class DropFileDoor32 : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(pipe(fds), 0); }
  void TearDown() override {
    for (int fd : fds)
      if (fd >= 0) close(fd);
    LineSetConnection(1, before);
  }
  int Read(const std::vector<std::string>& lines, const char* end = "\r\n") {
    HingewayResetForTest();
    SetControlDefaultsForTest();
    Session.BbsKind = BbsType::Door32;
    dir.write("DOOR32.SYS", DosLines(lines, end));
    // A marker: finding it again after the run shows that the reader left the connection alone.
    LineSetConnection(1, "untouched");
    CaptureLocalOutput();
    return RunProgram(ReadDropFile);
  }
  std::vector<std::string> File(const std::string& commType, const std::string& handle) {
    return WithLine(WithLine(Door32SysFixture, 1, commType), 2, handle);
  }
  TempDir dir;
  // Starting at -1 lets TearDown skip the close when pipe has failed.
  int fds[2] = {-1, -1};
  const std::string before = LineConnectionSpec(1);
};

TEST_F(DropFileDoor32, EachCommTypeAndHandle) {
  const int open = fds[0];
  // Duplicating and then closing gives a number that was a real descriptor and now names nothing
  // open. The reader is still expected to pass it on.
  const int closed = dup(open);
  close(closed);
  const struct {
    const char* name;
    std::string commType, handle;
    bool local;
    // Comm type 0 gives port 0 and local mode, the others port 1. The unknown type 7 counts as
    // remote, but its handle is dropped: inherited is -1 and its type 0.
    uint8_t port;
    int inherited;
    uint8_t inheritedType;
    std::string line;
  } cases[] = {
      // The handle is kept as given; whether it is the caller's line is
      // decided later, with everything else about where the caller is.
      {"local", "0", std::to_string(open), true, 0, -1, 0, "untouched"},
      {"telnet socket handed over", "2", std::to_string(open), false, 1, open, 2, "untouched"},
      {"serial device handed over", "1", std::to_string(open), false, 1, open, 1, "untouched"},
      {"telnet, handle -1", "2", "-1", false, 1, -1, 0, "untouched"},
      {"serial, handle -1", "1", "-1", false, 1, -1, 0, "untouched"},
      {"telnet, handle not open", "2", std::to_string(closed), false, 1, closed, 2, "untouched"},
      {"unknown comm type", "7", std::to_string(open), false, 1, -1, 0, "untouched"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Read(File(c.commType, c.handle)), 0);
    EXPECT_EQ(Session.LocalMode, c.local);
    EXPECT_EQ(Session.PortNumber, c.port);
    EXPECT_EQ(Session.InheritedHandle, c.inherited);
    EXPECT_EQ(Session.InheritedCommType, c.inheritedType);
    EXPECT_EQ(LineConnectionSpec(1), c.line);
    EXPECT_EQ(LocalOutput, "Opening \"DOOR32.SYS\".\r\n");
  }
}

TEST_F(DropFileDoor32, CallerFields) {
  const std::string handle = std::to_string(fds[0]);
  for (const char* end : {"\r\n", "\n"}) {
    EXPECT_EQ(Read(File("2", handle), end), 0);
    EXPECT_EQ(Session.BaudRate, 38400u);
    EXPECT_EQ(Session.UserFirstName, "JOHNNY");
    EXPECT_EQ(Session.UserLastName, "V");
    EXPECT_EQ(Session.AccessLevel, 100);
    EXPECT_EQ(Session.TimeLeft, 45);
    EXPECT_EQ(Session.GraphicsLevel, 3);
    EXPECT_TRUE(Session.AnsiEnabled);
    EXPECT_EQ(Session.NodeNumber, 3);
    EXPECT_EQ(Session.UserRecordNumber, 17);
  }
  const struct {
    const char* name;
    size_t line;
    const char* text;
    std::function<void()> check;
  } cases[] = {
      {"empty alias: the real name", 7, "",
       [] {
         EXPECT_EQ(Session.UserFirstName, "JOHN");
         EXPECT_EQ(Session.UserLastName, "VAN DYKE");
       }},
      {"one-word alias", 7, "Zed",
       [] {
         EXPECT_EQ(Session.UserFirstName, "ZED");
         EXPECT_EQ(Session.UserLastName, "");
       }},
      {"emulation 0", 10, "0", [] { EXPECT_EQ(Session.GraphicsLevel, 1); }},
      {"emulation 2", 10, "2", [] { EXPECT_EQ(Session.GraphicsLevel, 3); }},
      {"emulation junk", 10, "ansi", [] { EXPECT_EQ(Session.GraphicsLevel, 1); }},
      {"node 12", 11, "12", [] { EXPECT_EQ(Session.NodeNumber, 12); }},
      {"time capped", 9, "2000", [] { EXPECT_EQ(Session.TimeLeft, 999); }},
      {"record position empty", 5, "", [] { EXPECT_EQ(Session.UserRecordNumber, -1); }},
      {"record position junk", 5, "1st", [] { EXPECT_EQ(Session.UserRecordNumber, -1); }},
      {"record position with blanks", 5, " 42 ", [] { EXPECT_EQ(Session.UserRecordNumber, 42); }},
      {"115200 held whole", 3, "115200", [] { EXPECT_EQ(Session.BaudRate, 115200u); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Read(WithLine(File("2", handle), c.line, c.text)), 0);
    c.check();
  }
}

TEST_F(DropFileDoor32, MissingNodeLineKeepsTheCommandLineNode) {
  std::vector<std::string> lines = File("0", "0");
  lines.resize(10);
  // Read's steps are repeated by hand because node 4 has to be set after
  // SetControlDefaultsForTest, which makes it 1, and before the run.
  HingewayResetForTest();
  SetControlDefaultsForTest();
  Session.BbsKind = BbsType::Door32;
  Session.NodeNumber = 4;  // from /N4
  dir.write("door32.sys", DosLines(lines));
  EXPECT_EQ(RunProgram(ReadDropFile), 0);
  EXPECT_EQ(Session.NodeNumber, 4);
  EXPECT_EQ(Session.UserFirstName, "JOHNNY");
}

}  // namespace

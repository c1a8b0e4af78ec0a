// The interface as its users meet it: the error codes and version, the
// header from C (compiled as C89 and C99) and from the C++ wrapper.
#include <string>
#include <vector>

#include "hingeway/hingeway.hpp"
#include "tests/libhingeway/c_interface.h"
#include "tests/libhingeway/library_fixture.h"

namespace {

// Checks the parts of the interface that a door's source is compiled against: error names and
// texts, the version, and whole sessions run from C and through the C++ classes. The error and
// version tests need no session. The others use the library fixture, where the end of the process
// is an exception, so a door can run to its end and the test can then look at its exit code, its
// hook's record and the bytes it sent.
struct ErrorCase {
  int code;
  const char* name;
  const char* text;
};

// The last two codes belong to no error; they still get a name and a text, so the result can be
// printed without a check.
const ErrorCase ErrorCases[] = {
    {HW_OK, "HW_OK", "success"},
    {HW_EINVAL, "HW_EINVAL", "invalid argument"},
    {HW_ESTATE, "HW_ESTATE", "not at this point of the session"},
    {HW_ETIMEOUT, "HW_ETIMEOUT", "timed out"},
    {HW_ENOENT, "HW_ENOENT", "no such file"},
    {HW_EACCES, "HW_EACCES", "permission denied"},
    {HW_EIO, "HW_EIO", "read or write error"},
    {HW_ELOCKED, "HW_ELOCKED", "locked by another node"},
    {HW_ERANGE, "HW_ERANGE", "record number out of range"},
    {HW_ENOMEM, "HW_ENOMEM", "out of memory"},
    {HW_EBUSY, "HW_EBUSY", "open already in this process"},
    {1, "HW_UNKNOWN", "unknown error"},
    {-11, "HW_UNKNOWN", "unknown error"},
};

TEST(InterfaceTest, EveryErrorCodeHasItsNameAndText) {
  for (const ErrorCase& c : ErrorCases) {
    SCOPED_TRACE(c.name);
    EXPECT_STREQ(hw_err_name(c.code), c.name);
    EXPECT_STREQ(hw_strerror(c.code), c.text);
    // The same from C, whichever standard the header was compiled as.
    EXPECT_STREQ(c90_error_name(c.code), c.name);
    // Names go through the C89 copy and texts through the C99 one, so both compilations are
    // called.
    EXPECT_STREQ(c99_error_text(c.code), c.text);
  }
}

TEST(InterfaceTest, TheVersionIsTheHeadersAndTheLibrarys) {
  EXPECT_EQ(hw_version(), unsigned(HW_VERSION_HEX));
  EXPECT_EQ(c90_header_version(), hw_version());
  // The major number sits above the lower 16 bits.
  EXPECT_EQ(HW_VERSION_HEX >> 16, HW_VERSION_MAJOR);
  EXPECT_EQ(std::string(hw_version_string()), std::to_string(HW_VERSION_MAJOR) + "." +
                                                  std::to_string(HW_VERSION_MINOR) + "." +
                                                  std::to_string(HW_VERSION_PATCH));
}

TEST_F(LibraryTest, FromCEveryCallBeforeTheStartAnswersAsDocumented) {
  EXPECT_EQ(c90_before_start(), nullptr) << c90_before_start();
  // The C89 copy has freed its session by the time it returns NULL; otherwise hw_new would refuse
  // this one.
  EXPECT_EQ(c99_before_start(), nullptr) << c99_before_start();
}

TEST_F(LibraryTest, ADoorWrittenInCPlaysAndEndsWithItsCode) {
  // Pairs a door with the exit function of the same compilation, since each copy keeps its own
  // exit_seen.
  struct CDoor {
    int (*door)(int, char**, const char*);
    int (*exit)();
  };
  for (const CDoor c : {CDoor{c90_door, c90_door_exit}, CDoor{c99_door, c99_door_exit}}) {
    // The door leaves its session behind when it ends, so the fixture is reset before hw_new is
    // called again.
    TearDown();
    SetUp();
    WriteDoor({"GREETING Howdy"});
    FakeCallerBytes("forty two\r", 100);
    std::string control = "TEST.CTL";
    char name[] = "door";
    char* argv[] = {name, nullptr};
    EXPECT_EQ(EndedBy([&] { c.door(1, argv, control.c_str()); }), 7);
    EXPECT_EQ(c.exit(), HW_END_NORMAL * 1000 + 7);
    const std::string sent = Fake.sentToCaller;
    // "Howdy" has replaced the built-in "Hello", and "Bye." comes from the exit hook, after hw_end
    // was called.
    EXPECT_NE(sent.find("\x1b[1;33mHowdy, JANE!\r\nYour answer: forty two\r\nBye.\r\n"), std::string::npos)
        << sent;
    EXPECT_NE(dir.read("door.log").find("answered: forty two (9 characters)"), std::string::npos);
  }
}

TEST_F(LibraryTest, TheCppWrapperIsTheSameSession) {
  WriteDoor({"WALLLINES 12"});
  FakeCallerBytes("line\r");
  hingeway::session door;
  ASSERT_TRUE(door);
  std::vector<std::string> keywords;
  std::vector<int> ends;
  door.on_keyword([&](std::string_view keyword, std::string_view value, std::string_view) {
    keywords.push_back(std::string(keyword) + "=" + std::string(value));
    return 0;
  });
  door.on_exit([&](int reason, int code) { ends.push_back(reason * 1000 + code); });
  char name[] = "door";
  char* argv[] = {name, nullptr};
  ASSERT_EQ(door.start(1, argv, "TEST.CTL"), HW_OK);
  // The fixture's own lines, such as BBSTYPE and LOGFILE, do not reach the hook.
  EXPECT_EQ(keywords, std::vector<std::string>{"WALLLINES=12"});
  EXPECT_EQ(door.user_name(), "JANE PUBLIC");
  EXPECT_EQ(door.node(), 3);
  Fake.sentToCaller.clear();
  // The view carries its length, so the NUL does not end the text: 3 bytes and the line end make
  // 5.
  EXPECT_EQ(door.write_line(std::string_view("a\0b", 3)), 5);
  std::string line;
  EXPECT_EQ(door.read_line(line, 20), 4);
  EXPECT_EQ(line, "line");
  // The length is given because of the NUL: 3 + 2 for the written line and 4 + 2 for the echo make
  // 11.
  EXPECT_EQ(Fake.sentToCaller, std::string("a\0b\r\nline\r\n", 11));
  hingeway::records wall;
  ASSERT_EQ(wall.open(door, "WALL.DAT", 4), HW_OK);
  // append returns the new record's number, counted from 0.
  EXPECT_EQ(wall.append("abcd"), 0);
  EXPECT_EQ(wall.count(), 1);
  EXPECT_EQ(EndedBy([&] { door.end(5); }), 5);
  EXPECT_EQ(ends, std::vector<int>{HW_END_NORMAL * 1000 + 5});
}

}  // namespace

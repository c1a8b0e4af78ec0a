// The 1.1 accessors: the caller's terminal and what the newer drop files add.
#include <cstdlib>
#include <string>

#include "tests/doorkit/drop_file_support.h"
#include "tests/libhingeway/library_fixture.h"

namespace {

class LibraryTerminalTest : public LibraryTest {
 protected:
  // The variable belongs to the process and would reach the tests that follow. Clearing it here
  // works even when a test stops at a failed ASSERT.
  void TearDown() override {
    unsetenv("HINGEWAY_UTF8");
    LibraryTest::TearDown();
  }
  void WriteBbsdev(const std::vector<std::string>& lines) {
    dir.write("TEST.CTL", "BBSTYPE BBSDEV\r\nSYSOPFIRST Alder\r\nSYSOPLAST Finch\r\n");
    dir.write("BBSDEV.DRP", DosLines(lines));
  }
};

TEST_F(LibraryTerminalTest, BbsdevTellsTheTerminalTheKeyTheAliasAndTheLanguage) {
  WriteBbsdev(WithLine(WithLine(BbsdevEnigmaStdio, 10, "1.319"), 13, "pt-BR"));
  hw_session* s = Start();
  EXPECT_EQ(hw_drop_file(s), HW_DROP_BBSDEV);
  EXPECT_STREQ(hw_drop_file_name(s), "BBSDEV.DRP");
  EXPECT_EQ(hw_columns(s), 132);
  EXPECT_EQ(hw_rows(s), 50);
  EXPECT_EQ(hw_utf8(s), 1);  // line 12 says UTF-8: no setting needed
  EXPECT_STREQ(hw_terminal_type(s), "CTerm 1.319");
  EXPECT_STREQ(hw_user_key(s), "5");
  EXPECT_STREQ(hw_user_alias(s), "jane");  // as given; the kit's names are upper case
  EXPECT_STREQ(hw_user_first_name(s), "JANE");
  EXPECT_STREQ(hw_real_name(s), "");
  EXPECT_STREQ(hw_language(s), "pt-BR");
  EXPECT_EQ(hw_minutes_left(s), 30);
  // A text handed out stays as it was.
  const char* type = hw_terminal_type(s);
  // Compares the two pointers, not their text: a second call must hand out the same string.
  EXPECT_EQ(hw_terminal_type(s), type);
}

TEST_F(LibraryTerminalTest, Door32HasBothNamesAndNothingOfTheTerminal) {
  WriteDoor();
  dir.write("DOOR32.SYS", "2\r\n-1\r\n38400\r\nTest host\r\n7\r\nJane Public\r\nJP\r\n20\r\n60\r\n1\r\n3\r\n");
  hw_session* s = Start();
  EXPECT_STREQ(hw_user_alias(s), "JP");
  EXPECT_STREQ(hw_real_name(s), "Jane Public");
  EXPECT_STREQ(hw_user_key(s), "");
  EXPECT_STREQ(hw_language(s), "");
  EXPECT_STREQ(hw_terminal_type(s), "");
  // DOOR32.SYS gives no screen size, so 80 columns by 24 rows are assumed.
  EXPECT_EQ(hw_columns(s), 80);
  EXPECT_EQ(hw_rows(s), 24);
  EXPECT_EQ(hw_utf8(s), 0);
}

TEST_F(LibraryTerminalTest, AutoAsksTheCallersTerminal) {
  WriteBbsdev(BbsdevSynchronetSocket);
  setenv("HINGEWAY_UTF8", "auto", 1);
  // Two cursor position reports, for row 3 at column 1 and then at column 2, which here lead to
  // UTF-8 being switched on.
  FakeCallerBytes("\x1b[3;1R\x1b[3;2R", 1000);
  FakeCallerBytes("k", 5000);
  hw_session* s = Start();
  EXPECT_EQ(hw_utf8(s), 1);
  // The key is scripted later than the reports. Any byte of them left unread would be returned
  // here before the 'k'.
  EXPECT_EQ(hw_read_key(s, HW_WAIT), 'k');  // and not one byte of the answer
}

TEST_F(LibraryTerminalTest, BeforeTheStartNothing) {
  hw_session* s = hw_new();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(hw_columns(s), 0);
  EXPECT_EQ(hw_rows(s), 0);
  EXPECT_EQ(hw_utf8(s), 0);
  EXPECT_STREQ(hw_terminal_type(s), "");
  EXPECT_STREQ(hw_user_key(s), "");
  EXPECT_STREQ(hw_user_alias(s), "");
  EXPECT_STREQ(hw_real_name(s), "");
  EXPECT_STREQ(hw_language(s), "");
  EXPECT_EQ(hw_columns(nullptr), 0);
  EXPECT_STREQ(hw_language(nullptr), "");
  hw_free(s);
}

}  // namespace

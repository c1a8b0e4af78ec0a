// The game's record layouts and the prize-settings reader.
#include <gtest/gtest.h>

#include "game/game_files.h"
#include "tests/game/game_test_support.h"

using namespace gametest;

// Pins down the bytes of the game's records and how the prize settings are read. The first tests
// encode and decode records in memory, the next feed small TMBLR.CFG texts to the reader, and the
// later ones follow names and winners into files in the temporary directory. Tests that open a
// file themselves close it before comparing its bytes. The last one checks the 16-bit sums in a
// user record.
class GameFilesTest : public ::testing::Test {
 protected:
  void SetUp() override { HingewayResetForTest(); }
  TempDir dir;
};

TEST_F(GameFilesTest, PlayerLogRecordIsALengthByteAndFortyCharacters) {
  const auto bytes = EncodePlayerLogRecord({"JANE PUBLIC"});
  // One length byte and 40 characters make 41, however short the name is.
  ASSERT_EQ(bytes.size(), 41u);
  EXPECT_EQ(bytes[0], 11);
  EXPECT_EQ(std::string(bytes.begin() + 1, bytes.begin() + 12), "JANE PUBLIC");
  EXPECT_EQ(DecodePlayerLogRecord(bytes.data()).Name, "JANE PUBLIC");
}

TEST_F(GameFilesTest, WinnerRecordCarriesTheAttemptLittleEndian) {
  const auto bytes = EncodeWinnerRecord({"JANE ", 3});
  // The name field takes 41 bytes and the attempt two more, low byte first at offset 41.
  ASSERT_EQ(bytes.size(), 43u);
  EXPECT_EQ(bytes[0], 5);
  EXPECT_EQ(std::string(bytes.begin() + 1, bytes.begin() + 6), "JANE ");
  EXPECT_EQ(bytes[41], 3);
  EXPECT_EQ(bytes[42], 0);
  // -2 is 0xFFFE in 16 bits, stored as FE FF, and must come back with its sign.
  const auto wide = EncodeWinnerRecord({"X", int16_t(-2)});
  EXPECT_EQ(wide[41], 0xFE);
  EXPECT_EQ(wide[42], 0xFF);
  EXPECT_EQ(DecodeWinnerRecord(wide.data()).Attempt, -2);
}

TEST_F(GameFilesTest, LongNamesAreStoredAsTheirFirstFortyCharacters) {
  const std::string name = std::string(30, 'A') + " " + std::string(30, 'B');  // 61 characters
  const auto bytes = EncodePlayerLogRecord({name});
  EXPECT_EQ(bytes[0], 40);
  // The cut falls inside the second word: 30 A's, the blank and nine B's remain.
  EXPECT_EQ(DecodePlayerLogRecord(bytes.data()).Name, name.substr(0, 40));
  EXPECT_EQ(DecodeWinnerRecord(EncodeWinnerRecord({name, 1}).data()).Name, name.substr(0, 40));
}

TEST_F(GameFilesTest, ADamagedLengthByteNeverReadsPastTheNameField) {
  uint8_t bytes[WinnerRecordSize] = {};
  // Taken at its word, a length of 200 would read far beyond this 43-byte array, so the decoder
  // has to stop at 40.
  bytes[0] = 200;
  EXPECT_EQ(DecodeWinnerRecord(bytes).Name.size(), 40u);
}

TEST_F(GameFilesTest, ThePrizeSettingsReaderFollowsTheNumberRule) {
  // Blanks around a number are skipped and a sign is allowed, and words after the number are
  // ignored. Out of range values wrap: 70000 becomes 4464 and -32769 becomes 32767.
  struct Case {
    const char* file;
    const char* path;
    int minutes, points;
  } cases[] = {
      {"C:\\RG\\DATA\\USERS.DAT\r\n30\r\n100\r\n", "C:\\RG\\DATA\\USERS.DAT", 30, 100},
      {"USERS.DAT\r\n  -15  \r\n\t+7 trailing words\r\n", "USERS.DAT", -15, 7},
      // An empty line 2: line 3's number becomes the minutes, the points 0.
      {"USERS.DAT\r\n\r\n100\r\n", "USERS.DAT", 100, 0},
      {"USERS.DAT\r\n25\r\n", "USERS.DAT", 25, 0},
      {"USERS.DAT\r\n", "USERS.DAT", 0, 0},
      {"", "", 0, 0},
      // Only the low 16 bits are kept.
      {"USERS.DAT\r\n70000\r\n-32769\r\n", "USERS.DAT", 70000 - 65536, 32767},
      {"USERS.DAT\r\n32767\r\n-32768\r\n", "USERS.DAT", 32767, -32768},
      // A Ctrl-Z ends the file.
      {"USERS.DAT\r\n5\x1a" "9\r\n", "USERS.DAT", 5, 0},
      // Lines written on Linux end at a lone LF.
      {"USERS.DAT\n12\n34\n", "USERS.DAT", 12, 34},
  };
  for (const Case& c : cases) {
    dir.write("TMBLR.CFG", c.file);
    TextReader config;
    ASSERT_EQ(TextOpen(config, "TMBLR.CFG"), 0);
    const PrizeSettings s = ReadPrizeSettings(config);
    TextClose(config);
    EXPECT_EQ(s.UsersFilePath, c.path) << c.file;
    EXPECT_EQ(s.MinutesPrize, c.minutes) << c.file;
    EXPECT_EQ(s.FilePointsPrize, c.points) << c.file;
  }
}

TEST_F(GameFilesTest, AWordThatIsNotANumberIsError106) {
  // The bad word may stand for the minutes or the points. A sign without digits, digits with a
  // letter attached and the $ form are all refused.
  for (const char* file : {"USERS.DAT\r\nten\r\n5\r\n", "USERS.DAT\r\n5\r\n12x\r\n", "USERS.DAT\r\n-\r\n5\r\n",
                           "USERS.DAT\r\n$10\r\n5\r\n"}) {
    // Without a reset for each text, the message left on the screen by the last one could satisfy
    // the ScreenText check.
    HingewayResetForTest();
    dir.write("TMBLR.CFG", file);
    TextReader config;
    ASSERT_EQ(TextOpen(config, "TMBLR.CFG"), 0);
    const int code = ProgramRun([&] { ReadPrizeSettings(config); });
    // The error ends ReadPrizeSettings early, so the reader is still closed here, ready for the
    // next text.
    TextClose(config);
    EXPECT_EQ(code, 106) << file;
    EXPECT_TRUE(Contains(ScreenText(), "Runtime error 106")) << file;
  }
}

TEST_F(GameFilesTest, TheLogCheckFindsAStoredNameAndAppendsOnlyNewOnes) {
  const std::string longName = std::string(25, 'L') + " " + std::string(20, 'N');  // 46 characters
  DosFile log;
  OpenPlayerLog(log);
  // False means the name was new and has been appended; true means it was already there and the
  // log stays as it is.
  EXPECT_FALSE(PlayerLogCheckAndAppend(log, "JANE PUBLIC"));
  EXPECT_FALSE(PlayerLogCheckAndAppend(log, longName));
  EXPECT_FALSE(PlayerLogCheckAndAppend(log, "JANE "));
  EXPECT_TRUE(PlayerLogCheckAndAppend(log, "JANE PUBLIC"));
  // Stored cut to 40 and found again all the same.
  EXPECT_TRUE(PlayerLogCheckAndAppend(log, longName));
  EXPECT_FALSE(PlayerLogCheckAndAppend(log, "jane public"));
  FileClose(log);
  EXPECT_EQ(dir.read("TMBLR.DAT"), PlayerLogBytes({"JANE PUBLIC", longName.substr(0, 40), "JANE ", "jane public"}));
}

TEST_F(GameFilesTest, AppendsLandBehindATornRecord) {
  // A record cut short (a crash mid-write) is not a record; the next one goes in its place.
  dir.write("TMBLR.DAT", PlayerLogBytes({"ONE"}) + std::string(7, 'x'));
  DosFile log;
  OpenPlayerLog(log);
  EXPECT_FALSE(PlayerLogCheckAndAppend(log, "TWO"));
  FileClose(log);
  EXPECT_EQ(dir.read("TMBLR.DAT"), PlayerLogBytes({"ONE", "TWO"}));
}

TEST_F(GameFilesTest, WinnersAreAppendedInOrderAndReadBack) {
  EXPECT_FALSE(dir.exists("TMBWIN.DAT"));
  // The first append creates the file, and later ones go behind what is there.
  AppendWinner({"JANE PUBLIC", 2});
  AppendWinner({"BOB ", 5});
  EXPECT_EQ(dir.read("TMBWIN.DAT"), WinnerBytes("JANE PUBLIC", 2) + WinnerBytes("BOB ", 5));
  const auto winners = ReadWinners();
  ASSERT_EQ(winners.size(), 2u);
  EXPECT_EQ(winners[1].Name, "BOB ");
  EXPECT_EQ(winners[1].Attempt, 5);
}

TEST_F(GameFilesTest, UserRecordAdditionsWrapInSixteenBits) {
  UserRecord record;
  // The low byte comes first, so FA FF is 65530. Adding 10 gives 65540, which wraps to 4.
  record.Bytes[UserField::TimeBank] = 0xFA;  // 65530
  record.Bytes[UserField::TimeBank + 1] = 0xFF;
  UserRecordAdd(record, UserField::TimeBank, 10);
  EXPECT_EQ(UserRecordWord(record, UserField::TimeBank), 4);
  // The untouched field starts at 0, so adding -1 wraps the other way, to 65535.
  UserRecordAdd(record, UserField::FilePoints, -1);
  EXPECT_EQ(UserRecordWord(record, UserField::FilePoints), 0xFFFF);
}

/*
 * Exercises the local console helpers against the emulated Console: adapter detection, cursor
 * shapes, saving and restoring the screen, upper-casing and the file check. The fixture resets the
 * shared state first, since the tests change video mode, colours and cursor in place.
 */
#include <gtest/gtest.h>

#include "doorkit/console_utils.h"
#include "platform/terminal/console.h"
#include "tests/support/fake_platform.h"

class ConsoleUtilsTest : public ::testing::Test {
 protected:
  void SetUp() override { HingewayResetForTest(); }
};

TEST_F(ConsoleUtilsTest, AVgaColourAdapterAndItsCursorShapes) {
  EXPECT_EQ(IdentifyAdapter(), VideoAdapter::EgaColour);
  EXPECT_EQ(VideoSegment(), 0xB800);
  EXPECT_EQ(CharHeight(), 16);
  HideCursor();
  // Bit 5 of the cursor's start line is the VGA way of switching the cursor off.
  EXPECT_TRUE(Console.cursorStart & 0x20);
  ShowCursor();
  EXPECT_EQ(Console.cursorStart, 14);
  EXPECT_EQ(Console.cursorEnd, 15);
  // The cursor sits on the last two lines of a character, so 14 and 15 of 16 become 6 and 7 with
  // the 8-line font.
  ConsoleTextMode(ModeColour80 + ModeFont8x8);
  EXPECT_EQ(CharHeight(), 8);
  ShowCursor();
  EXPECT_EQ(Console.cursorStart, 6);
  EXPECT_EQ(Console.cursorEnd, 7);
}

TEST_F(ConsoleUtilsTest, AMonochromeAdapterUsesTheMonochromeSegment) {
  Console.adapterMono = true;
  EXPECT_EQ(IdentifyAdapter(), VideoAdapter::EgaMono);
  EXPECT_EQ(VideoSegment(), 0xB000);
  ConsoleWrite("mono");
  SaveScreen();
  ConsoleClrScr();
  RestoreScreen();
  EXPECT_EQ(ScreenRow(1), "mono");
}

TEST_F(ConsoleUtilsTest, SaveAndRestoreBringBackCellsAndCursorButOnlyTheTop25Rows) {
  ConsoleWindow(1, 1, 80, 24);
  ConsoleTextColor(12);
  ConsoleWrite("saved text");
  ConsoleGotoXY(5, 3);
  SaveScreen();
  ConsoleClrScr();
  ConsoleWrite("changed");
  RestoreScreen();
  EXPECT_EQ(ScreenRow(1), "saved text");
  EXPECT_EQ(ScreenAttr(1, 1), 12);
  EXPECT_EQ(ConsoleWhereX(), 5);
  EXPECT_EQ(ConsoleWhereY(), 3);
  // A second save replaces the first: saves do not nest.
  ConsoleClrScr();
  SaveScreen();
  ConsoleWrite("x");
  RestoreScreen();
  EXPECT_EQ(ScreenRow(1), "");
  ConsoleTextMode(ModeColour80 + ModeFont8x8);
  ConsoleGotoXY(1, 40);
  ConsoleWrite("row forty");
  SaveScreen();
  ConsoleClrScr();
  RestoreScreen();
  // Row 40 lies below the 25 saved rows, so it stays blank after the restore.
  EXPECT_EQ(ScreenRow(40), "");
}

TEST_F(ConsoleUtilsTest, UpcaseTextFoldsOnlyAToZ) {
  EXPECT_EQ(UpcaseText("mary-ann 3rd \x84x"), "MARY-ANN 3RD \x84X");
}

TEST_F(ConsoleUtilsTest, FileReadableOnlyForFilesThatOpen) {
  TempDir dir;
  dir.write("here.txt", "x");
  EXPECT_TRUE(FileReadable("here.txt"));
  // The name matches in another letter case, even on a file system that tells cases apart.
  EXPECT_TRUE(FileReadable("HERE.TXT"));
  EXPECT_FALSE(FileReadable("."));
  EXPECT_FALSE(FileReadable("nodir/here.txt"));
  EXPECT_FALSE(FileReadable("missing.txt"));
}

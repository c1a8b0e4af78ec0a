// How the console reaches a sysop's terminal that is not the PC's: CP437 in
// ASCII where the locale knows no UTF-8.
#include <gtest/gtest.h>

#include <string>

#include "platform/cp437_ascii.h"
#include "platform/terminal.h"

TEST(Cp437AsciiTest, EveryCharacterIsOnePrintableAsciiCharacter) {
  for (int c = 0; c < 256; ++c) {
    SCOPED_TRACE(c);
    EXPECT_GE(Cp437ToAscii[c], 0x20);
    EXPECT_LT(Cp437ToAscii[c], 0x7F);
  }
  for (int c = 0x20; c < 0x7F; ++c) EXPECT_EQ(Cp437ToAscii[c], char(c)) << c;
}

TEST(Cp437AsciiTest, NothingBecomesAQuestionMarkButQuestionMarks) {
  for (int c = 0; c < 256; ++c) {
    const bool questionMark = Cp437ToUnicode[c] == U'?' || Cp437ToUnicode[c] == U'¿';
    EXPECT_EQ(Cp437ToAscii[c] == '?', questionMark) << c;
  }
}

TEST(Cp437AsciiTest, LookAlikes) {
  struct Case {
    char32_t unicode;
    char ascii;
  } cases[] = {
      {U'■', '*'}, {U'─', '-'}, {U'│', '|'}, {U'┌', '+'}, {U'┘', '+'}, {U'┼', '+'}, {U'═', '='},
      {U'║', '|'}, {U'╔', '+'}, {U'╝', '+'}, {U'░', '#'}, {U'▒', '#'}, {U'▓', '#'}, {U'█', '#'},
      {U'▀', '#'}, {U'→', '>'}, {U'←', '<'}, {U'↑', '^'}, {U'↓', 'v'}, {U'►', '>'}, {U'▲', '^'},
      {U'é', 'e'}, {U'Ä', 'A'}, {U'ñ', 'n'}, {U'Ç', 'C'}, {U'ü', 'u'}, {U'·', '.'}, {U'±', '+'},
      {U'°', 'o'}, {U'²', '2'}, {U'\u00A0', ' '},
  };
  for (const Case& c : cases) {
    const uint8_t cp437 = UnicodeToCp437(c.unicode);
    ASSERT_NE(cp437, '?') << uint32_t(c.unicode);
    EXPECT_EQ(Cp437ToAscii[cp437], c.ascii) << uint32_t(c.unicode);
  }
  EXPECT_EQ(Cp437ToAscii[0], ' ');
}

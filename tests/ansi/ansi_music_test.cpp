/*
 * Checks the music player by comparing what a faked speaker was told to do, and when, with tables
 * of expected tones and silences. The speaker's log is first turned into a list of sounds with
 * lengths, so the tables read as notes and gaps. Music reaches the player directly or as an escape
 * sequence through the interpreter, and the settings it leaves behind are tested too. The number
 * reader, the pitch tables and the timer divisor are checked on their own.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ansi/ansi.h"
#include "platform/pc/speaker.h"
#include "platform/terminal/console.h"
#include "tests/support/fake_platform.h"

namespace {

// What the speaker did, as the ear hears it: a tone (hertz) or silence (0)
// and how long it lasted. Adjacent silences are one silence; a silence of
// no length between two tones is kept (it separates two equal notes).
struct Sound {
  unsigned hertz;
  uint64_t ms;
  bool operator==(const Sound&) const = default;
};

// Lets a failed comparison print tones and lengths instead of raw bytes.
std::ostream& operator<<(std::ostream& out, const Sound& s) { return out << "{" << s.hertz << "," << s.ms << "}"; }

// Each speaker event lasts until the next one, and the last until the fake clock's present time.
// Time between startMs and the first event counts as silence.
std::vector<Sound> Heard(uint64_t startMs) {
  std::vector<Sound> heard;
  auto add = [&](unsigned hz, uint64_t ms) {
    // Only silence following silence is merged; two equal tones in a row stay separate entries.
    if (hz == 0 && !heard.empty() && heard.back().hertz == 0)
      heard.back().ms += ms;
    else
      heard.push_back({hz, ms});
  };
  if (!Fake.speaker.empty() && Fake.speaker.front().atMs > startMs) add(0, Fake.speaker.front().atMs - startMs);
  for (size_t i = 0; i < Fake.speaker.size(); ++i) {
    const uint64_t end = i + 1 < Fake.speaker.size() ? Fake.speaker[i + 1].atMs : Fake.nowMs;
    add(Fake.speaker[i].hertz, end - Fake.speaker[i].atMs);
  }
  // The stop that ends a legato note has no length, so it is removed; between two notes such a
  // stop is kept.
  if (!heard.empty() && heard.back().hertz == 0 && heard.back().ms == 0) heard.pop_back();
  return heard;
}

class AnsiMusicTest : public ::testing::Test {
 protected:
  void SetUp() override { HingewayResetForTest(); }
};

// At the default tempo a quarter note takes 500 ms: 7/8 of it sounds and 1/8 is gap, cut to whole
// milliseconds as 437 and 62. Legato sounds for all 500, staccato for 375 with a gap of 125. Dots
// stretch the sounding part only: 437.5 x 1.5 gives 656 while the gap stays 62. A note too low to
// play is silent for both parts, so its 437 and 62 merge into one silence of 499.
TEST_F(AnsiMusicTest, NotesRestsAndSettings) {
  const std::vector<Sound> A = {{1664, 437}, {0, 62}};  // a default A
  struct Case {
    const char* name;
    std::string music;
    std::vector<Sound> heard;
  } cases[] = {
      {"a default A", "A", A},
      {"lower case", "a", A},
      {"dot: sounding time times 1.5", "A.", {{1664, 656}, {0, 62}}},
      {"two dots: 2.25", "C..", {{988, 984}, {0, 62}}},
      {"three dots: 3.375", "C...", {{988, 1476}, {0, 62}}},
      {"sharp with #", "C#", {{1048, 437}, {0, 62}}},
      {"sharp with +", "C+", {{1048, 437}, {0, 62}}},
      {"flat", "D-", {{1048, 437}, {0, 62}}},
      {"flat below C", "C-", {{932, 437}, {0, 62}}},
      {"length of this note only", "A16A", {{1664, 109}, {0, 15}, {1664, 437}, {0, 62}}},
      {"sharp, length and dot in order", "F#8.", {{1400, 328}, {0, 31}}},
      {"default length", "L8AA", {{1664, 218}, {0, 31}, {1664, 218}, {0, 31}}},
      {"L0 is ignored", "L0A", A},
      {"legato", "MLAA", {{1664, 500}, {0, 0}, {1664, 500}}},
      {"staccato", "MSA", {{1664, 375}, {0, 125}}},
      {"normal after legato", "MLMNA", A},
      {"the character after M is taken as written", "MLMnA", {{1664, 500}}},
      {"M consumes its character, even a note", "MBA", A},
      {"MF does nothing, and the F is eaten", "MFA", A},
      {"tempo", "T240A", {{1664, 218}, {0, 31}}},
      {"slow tempo", "T60A", {{1664, 875}, {0, 125}}},
      {"octave down", "<A", {{832, 437}, {0, 62}}},
      {"octave up", ">A", {{3328, 437}, {0, 62}}},
      {"octave not below 0", "<<<<<<<<A", {{104, 437}, {0, 62}}},
      {"octave not above 6", ">>>>A", {{6656, 437}, {0, 62}}},
      {"O sets the octave", "O2A", {{416, 437}, {0, 62}}},
      {"O past 6 gives 4", "O2O9A", A},
      {"O with a letter gives 4 and eats it", "O2OAA", A},
      {"the highest note", "O6B#", {{7904, 437}, {0, 62}}},
      {"octave 0 C is silent but takes its time", "O0C", {{0, 499}}},
      {"below octave 0 C is silent", "O0C-A", {{0, 499}, {104, 437}, {0, 62}}},
      {"N plays a table entry", "N57", A},
      {"N84", "N84", {{7904, 437}, {0, 62}}},
      {"N takes no length or dots", "N57.", A},
      {"N0 rests for a sounding time", "N0", {{0, 437}}},
      {"N85 does nothing", "N85A", A},
      {"P4 is one beat", "P4", {{0, 500}}},
      {"P0 is P1", "P0", {{0, 2000}}},
      {"P past 64 is P64", "P100", {{0, 31}}},
      {"P is a whole rest by tempo", "T240P1", {{0, 1000}}},
      {"spaces and strangers are skipped", "A X/A", {{1664, 437}, {0, 62}, {1664, 437}, {0, 62}}},
      // Our meanings where the numbers have none.
      {"T0 leaves the tempo", "T120T0A", A},
      {"a note length of 0 is the default length", "A0", A},
      {"digit runs saturate: fast tempo", "T99999A", {{1664, 1}}},
      {"digit runs saturate: tiny note", "A99999B", {{1664, 0}, {0, 0}, {1864, 437}, {0, 62}}},
      {"digit runs saturate: long L ignored as tiny", "L4294967296A", {{1664, 0}}},
      {"a run of dots is bounded", "A" + std::string(200, '.'), {{1664, 240000}, {0, 62}}},
      {"the longest plain note", "T1L1MLA", {{1664, 240000}}},
  };
  for (const Case& c : cases) {
    HingewayResetForTest();
    const uint64_t start = Fake.nowMs;
    AnsiPlayMusic(c.music);
    EXPECT_EQ(Heard(start), c.heard) << c.name;
    // Has to stop the test here, since taking the last entry of an empty log is undefined.
    ASSERT_FALSE(Fake.speaker.empty()) << c.name;
    EXPECT_EQ(Fake.speaker.back().hertz, 0u) << c.name << ": the tone is stopped at the end";
  }
}

// The interpreter drops the one character after the bracket, whatever it is, and plays the rest.
// So in MFe8 the M goes and the F sounds as a note of its own, 1320 Hz, ahead of the eighth note
// E.
TEST_F(AnsiMusicTest, MusicSequencesThroughTheInterpreter) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<Sound> heard;
  } cases[] = {
      {"three eighth notes E and a dotted quarter G", "\x1b[Me8e8e8g4.\x0e",
       {{1248, 218}, {0, 31}, {1248, 218}, {0, 31}, {1248, 218}, {0, 31}, {1480, 656}, {0, 62}}},
      {"the F after M is not removed", "\x1b[MFe8\x0e", {{1320, 437}, {0, 62}, {1248, 218}, {0, 31}}},
      {"any character after [ is discarded", "\x1b[Xg\x0e", {{1480, 437}, {0, 62}}},
      {"numbered notes", "\x1b[MN49N57\x0e", {{1048, 437}, {0, 62}, {1664, 437}, {0, 62}}},
      {"split over writes", "\x1b[Me|8g\x0e", {{1248, 218}, {0, 31}, {1480, 437}, {0, 62}}},
  };
  for (const Case& c : cases) {
    HingewayResetForTest();
    const uint64_t start = Fake.nowMs;
    std::string rest = c.text;
    for (size_t bar; (bar = rest.find('|')) != std::string::npos; rest.erase(0, bar + 1))
      AnsiWrite(rest.substr(0, bar));
    AnsiWrite(rest);
    EXPECT_EQ(Heard(start), c.heard) << c.name;
    EXPECT_EQ(ScreenRow(1), "") << c.name << ": music draws nothing";
  }
}

TEST_F(AnsiMusicTest, AMusicStringWithATerminatorIsCutThere) {
  ConsoleGotoXY(1, 5);
  AnsiWrite("\x1b[MgBa\x0e");  // the "B" ends the sequence as a cursor move down
  // Nothing was played, not even the g before the B: the sequence became a move from row 5 to row
  // 6, and what followed it was drawn there as text.
  EXPECT_TRUE(Fake.speaker.empty());
  EXPECT_EQ(ConsoleWhereY(), 6);
  EXPECT_EQ(ScreenRow(6), "a\x0e");
}

TEST_F(AnsiMusicTest, SettingsLastUntilTheDefaultsAreRestored) {
  // Leaves octave 2, eighth notes, staccato and tempo 60. A beat is then 1000 ms and an eighth
  // 500, so the next A sounds at 416 Hz for 375 ms with a gap of 125.
  AnsiPlayMusic("O2L8MST60");
  // Empties only the log; the player's settings stay, which is what the next call is to show.
  Fake.speaker.clear();
  uint64_t start = Fake.nowMs;
  AnsiPlayMusic("A");
  EXPECT_EQ(Heard(start), (std::vector<Sound>{{416, 375}, {0, 125}}));
  AnsiMusicDefaults();
  Fake.speaker.clear();
  start = Fake.nowMs;
  AnsiPlayMusic("A");
  EXPECT_EQ(Heard(start), (std::vector<Sound>{{1664, 437}, {0, 62}}));
}

TEST_F(AnsiMusicTest, AnEmptyMusicStringOnlyStopsTheTone) {
  AnsiWrite("\x1b[M\x0e");
  ASSERT_EQ(Fake.speaker.size(), 1u);
  EXPECT_EQ(Fake.speaker[0].hertz, 0u);
  // Without even a character to drop, the sequence still sends one more stop to the speaker.
  AnsiWrite("\x1b[\x0e");
  EXPECT_EQ(Fake.speaker.size(), 2u);
}

// The reader starts at the given position and moves it past the digits. Without digits it returns
// 0 and stays put. Values stop at 32767, but the remaining digits are still consumed, so they
// can't be read as something else afterwards.
TEST_F(AnsiMusicTest, MusicNumbers) {
  constexpr size_t npos = std::string::npos;  // the end of the text
  struct Case {
    std::string text;
    size_t from;
    int value;
    size_t next;
  } cases[] = {
      {"L16A", 1, 16, 3}, {"LA", 1, 0, 1}, {"L", 1, 0, 1}, {"T32767", 1, 32767, 6},
      {"T32768", 1, 32767, 6}, {"P000000000000000004", 1, 4, npos}, {"T99999999999999999999", 1, 32767, npos},
      {"O12C", 1, 12, 3},
  };
  for (const Case& c : cases) {
    size_t position = c.from;
    EXPECT_EQ(AnsiMusicNumber(c.text, position), c.value) << c.text;
    EXPECT_EQ(position, c.next == npos ? c.text.size() : c.next) << c.text;
  }
}

// A note's entry is octave x 12 plus its semitone: A in octave 4 is 48 + 9 = 57, 1664 Hz, and B
// sharp in octave 6 is 72 + 11 + 1 = 84, the top. C in octave 0 falls on entry 0, which is
// silence.
TEST_F(AnsiMusicTest, TablesMatchThePitchRule) {
  EXPECT_EQ(NoteSemitone['C' - 'A'], 0);
  EXPECT_EQ(NoteSemitone['D' - 'A'], 2);
  EXPECT_EQ(NoteSemitone['E' - 'A'], 4);
  EXPECT_EQ(NoteSemitone['F' - 'A'], 5);
  EXPECT_EQ(NoteSemitone['G' - 'A'], 7);
  EXPECT_EQ(NoteSemitone['A' - 'A'], 9);
  EXPECT_EQ(NoteSemitone['B' - 'A'], 11);
  EXPECT_EQ(NoteFrequency[0], 0);
  EXPECT_EQ(NoteFrequency[1], 65);
  EXPECT_EQ(NoteFrequency[34], 440);
  EXPECT_EQ(NoteFrequency[57], 1664);
  EXPECT_EQ(NoteFrequency[84], 7904);
  // Starts at 2 because entries 0 and 1 are checked above; a swapped or repeated entry breaks the
  // rise.
  for (int i = 2; i < NoteEntries; ++i) EXPECT_GT(NoteFrequency[i], NoteFrequency[i - 1]) << i;
}

}  // namespace

namespace {

// The divisor is the timer clock over the frequency, rounded down and held between 1 and 65535.
// For 18 Hz the division gives 66287, too large for 16 bits, so it is capped; for 5000000 Hz it
// gives 0, which is kept for silence, so 1 is used.
TEST(AnsiSpeakerDivisor, TheTimerDivisorForATone) {
  struct Case {
    unsigned hertz;
    uint32_t divisor;
  } cases[] = {
      {0, 0},          // silence
      {440, 2711},     // 1193180 / 440
      {7904, 150},     // the highest note
      {65, 18356},     // the lowest note
      {18, 65535},     // below what the 16-bit counter can divide to
      {1, 65535},
      {5000000, 1},    // above the clock: the highest it can do, never silence
  };
  for (const Case& c : cases) EXPECT_EQ(SpeakerDivisor(c.hertz), c.divisor) << c.hertz;
}

}  // namespace

// Output through the C interface: the bytes the caller receives for each
// call, text of any length, colour for a caller without ANSI, screen files,
// the page prompt and the bounds of every argument.
#include <string>

#include "doorkit/session.h"
#include "tests/libhingeway/library_fixture.h"

namespace {

// Calls the output functions on a running session and compares their results with the bytes the
// fake caller received, and in places with the sysop's screen, the speaker, the clock or the door
// log. Simple calls and refused arguments sit in one table; longer behaviour such as paging,
// missing ANSI and cut text has tests of its own. The fixture's start drops the bytes sent while
// starting, so a test sees its own output, and tests that make several checks clear the bytes in
// between.
struct OutputCase {
  const char* name;
  // A plain function pointer, so the table's lambdas must not capture anything.
  int (*call)(hw_session*);
  // The number of bytes for the calls that write text, line end included; HW_OK for the others;
  // HW_EINVAL for a refusal.
  int result;
  std::string bytes;
};

// Some results follow from the arguments: "42-x|" and a number padded to five places make 10
// characters; background 12 is sent as 41, the code of plain red, without its brightness; hw_goto
// takes the column first, but the sequence has the row first, so (69, 14) becomes 14;69. A refused
// call must leave the caller's bytes empty.
const OutputCase OutputCases[] = {
    {"text", [](hw_session* s) { return hw_write(s, "Hi \x07there"); }, 9, "Hi \x07there"},
    {"a line", [](hw_session* s) { return hw_write_line(s, "Hi"); }, 4, "Hi\r\n"},
    {"an empty line", [](hw_session* s) { return hw_write_line(s, nullptr); }, 2, "\r\n"},
    {"bytes with a NUL", [](hw_session* s) { return hw_write_bytes(s, "a\0b", 3); }, 3, std::string("a\0b", 3)},
    {"formatted", [](hw_session* s) { return hw_printf(s, "%d-%s|%5.1f", 42, "x", 2.25); }, 10, "42-x|  2.2"},
    {"a dim colour", [](hw_session* s) { return hw_color(s, HW_BROWN); }, HW_OK, "\x1b[0;33m"},
    {"a bright colour", [](hw_session* s) { return hw_color(s, HW_YELLOW); }, HW_OK, "\x1b[1;33m"},
    {"a blinking colour", [](hw_session* s) { return hw_color(s, HW_LIGHTRED + HW_BLINK); }, HW_OK,
     "\x1b[1;5;31m"},
    {"a background", [](hw_session* s) { return hw_background(s, 12); }, HW_OK, "\x1b[41m"},
    {"a position", [](hw_session* s) { return hw_goto(s, 69, 14); }, HW_OK, "\x1b[14;69f"},
    {"clear screen", [](hw_session* s) { return hw_clear_screen(s); }, HW_OK, "\x0c"},
    {"clear line", [](hw_session* s) { return hw_clear_line(s); }, HW_OK, "\x1b[K"},
    {"music", [](hw_session* s) { return hw_play_music(s, "T255 L64 CDE"); }, HW_OK, "\x1b[MT255 L64 CDE\x0e"},
    // Out of range: refused, nothing sent.
    {"a NULL text", [](hw_session* s) { return hw_write(s, nullptr); }, HW_EINVAL, ""},
    {"NULL bytes", [](hw_session* s) { return hw_write_bytes(s, nullptr, 1); }, HW_EINVAL, ""},
    {"no format", [](hw_session* s) { return hw_printf(s, nullptr); }, HW_EINVAL, ""},
    {"colour 16", [](hw_session* s) { return hw_color(s, 16); }, HW_EINVAL, ""},
    {"colour -1", [](hw_session* s) { return hw_color(s, -1); }, HW_EINVAL, ""},
    {"background 16", [](hw_session* s) { return hw_background(s, 16); }, HW_EINVAL, ""},
    {"column 0", [](hw_session* s) { return hw_goto(s, 0, 1); }, HW_EINVAL, ""},
    {"row 256", [](hw_session* s) { return hw_goto(s, 1, 256); }, HW_EINVAL, ""},
    {"music too long", [](hw_session* s) { return hw_play_music(s, std::string(251, 'C').c_str()); }, HW_EINVAL,
     ""},
    {"a pause too long", [](hw_session* s) { return hw_pause(s, 60001); }, HW_EINVAL, ""},
    {"a negative pause", [](hw_session* s) { return hw_pause(s, -1); }, HW_EINVAL, ""},
    {"a screen file's name too long", [](hw_session* s) { return hw_show_file(s, std::string(256, 'a').c_str()); },
     HW_EINVAL, ""},
};

TEST_F(LibraryTest, EachCallSendsItsBytes) {
  WriteDoor();
  hw_session* s = Start();
  for (const OutputCase& c : OutputCases) {
    SCOPED_TRACE(c.name);
    // The cases share one session, so what the case before sent has to go first.
    Fake.sentToCaller.clear();
    EXPECT_EQ(c.call(s), c.result);
    EXPECT_EQ(Fake.sentToCaller, c.bytes);
  }
}

TEST_F(LibraryTest, TextOfAnyLengthGoesOutWhole) {
  WriteDoor();
  hw_session* s = Start();
  std::string text;
  // A running alphabet, so that a piece lost, doubled or out of order would show.
  for (int i = 0; i < 1000; ++i) text += char('a' + i % 26);
  EXPECT_EQ(hw_write(s, text.c_str()), 1000);
  EXPECT_EQ(Fake.sentToCaller, text);
  // A long line keeps its line end (the kit's line call takes 255 bytes).
  for (size_t length : {253u, 254u, 255u, 600u}) {
    Fake.sentToCaller.clear();
    // 253 characters and the line end just fill 255 bytes; from 254 on they no longer fit
    // together, and the line end must still arrive.
    EXPECT_EQ(hw_write_line(s, text.substr(0, length).c_str()), int(length + 2));
    EXPECT_EQ(Fake.sentToCaller, text.substr(0, length) + "\r\n");
  }
  // Formatted text is cut at HW_PRINTF_MAX.
  Fake.sentToCaller.clear();
  const std::string big(HW_PRINTF_MAX + 100, 'x');
  // The result is the length after the cut, not the length the whole text would have had as with
  // snprintf.
  EXPECT_EQ(hw_printf(s, "%s", big.c_str()), HW_PRINTF_MAX);
  EXPECT_EQ(Fake.sentToCaller, big.substr(0, HW_PRINTF_MAX));
}

TEST_F(LibraryTest, ACallerWithoutAnsiGetsNoColourUntilTheDoorSaysSo) {
  WriteDoor({}, 60, false);
  hw_session* s = Start();
  EXPECT_EQ(hw_ansi(s), 0);
  EXPECT_EQ(hw_color(s, HW_YELLOW), HW_OK);
  EXPECT_EQ(hw_background(s, HW_BLUE), HW_OK);
  EXPECT_EQ(hw_play_music(s, "CDE"), HW_OK);
  // The three calls answered HW_OK although nothing went out, so a door need not ask about ANSI
  // before using colour or music.
  EXPECT_EQ(Fake.sentToCaller, "");
  EXPECT_FALSE(Fake.speaker.empty()) << "the sysop still hears the music";
  EXPECT_EQ(hw_set_ansi(s, 1), HW_OK);
  EXPECT_EQ(hw_ansi(s), 1);
  hw_color(s, HW_YELLOW);
  EXPECT_EQ(Fake.sentToCaller, "\x1b[1;33m");
}

TEST_F(LibraryTest, MusicPlaysOnTheSysopsSpeakerWhateverItsLetters) {
  WriteDoor();
  hw_session* s = Start();
  const uint64_t before = Fake.nowMs;
  // Legato quarter notes at tempo 120: 500 ms each, whatever letters the
  // notes use (the kit's interpreter would take A, B, C for commands).
  EXPECT_EQ(hw_play_music(s, "T120 ML L4 A B C"), HW_OK);
  int tones = 0;
  // An event of 0 hertz is silence, so the sounding ones alone are counted: three notes, three
  // tones.
  for (const SpeakerEvent& e : Fake.speaker) tones += e.hertz != 0;
  EXPECT_EQ(tones, 3);
  // The call returns when the tune is over: 3 notes of 500 ms are 1500 ms.
  EXPECT_EQ(Fake.nowMs - before, 1500u);
}

TEST_F(LibraryTest, APauseTakesItsTimeOnTheClock) {
  WriteDoor();
  hw_session* s = Start();
  const uint64_t before = Fake.nowMs;
  // An uneven number, so that a pause rounded to tens of milliseconds would show.
  EXPECT_EQ(hw_pause(s, 1234), HW_OK);
  EXPECT_EQ(Fake.nowMs - before, 1234u);
}

TEST_F(LibraryTest, ScreenFilesShowAndAMissingOneIsSaid) {
  WriteDoor();
  dir.write("HELLO.ANS", "\x1b[1;33mHello\r\n\x1a trailer");
  hw_session* s = Start();
  // The name has no dot, so HELLO.ANS is found by adding the extension.
  EXPECT_EQ(hw_show_file(s, "HELLO"), HW_OK);
  // The file up to its Ctrl-Z, then light grey again.
  EXPECT_EQ(Fake.sentToCaller, "\x1b[1;33mHello\r\n\x1b[0;37m");
  Fake.sentToCaller.clear();
  // A missing file is reported twice: to the door by the result and to the caller by a line of
  // text.
  EXPECT_EQ(hw_show_file(s, "NOSUCH.ANS"), HW_ENOENT);
  EXPECT_EQ(Fake.sentToCaller, "File NOSUCH.ANS missing - please inform sysop\r\n");
}

TEST_F(LibraryTest, ThePagePromptComesAfter23LinesUnlessTurnedOff) {
  WriteDoor();
  // Answers the page prompt that comes in the first loop.
  FakeCallerBytes(" ");
  hw_session* s = Start();
  // Starts the page afresh, so that the 23 lines do not follow on from what the start wrote.
  hw_clear_screen(s);
  for (int i = 0; i < 23; ++i) hw_write_line(s, "line");
  EXPECT_NE(Fake.sentToCaller.find("<More>"), std::string::npos);
  EXPECT_EQ(hw_set_page_prompt(s, 0), HW_OK);
  Fake.sentToCaller.clear();
  // Seven lines more than a page, with no key scripted, as no prompt may wait for one.
  for (int i = 0; i < 30; ++i) hw_write_line(s, "line");
  EXPECT_EQ(Fake.sentToCaller.find("<More>"), std::string::npos);
}

TEST_F(LibraryTest, TheSysopsScreenDrawsEscapesOnlyWithLocalAnsi) {
  WriteDoor();
  hw_session* s = Start();
  hw_clear_screen(s);
  hw_write(s, "\x1b[1;31mRED");
  // Without local ANSI the sequence stands on the sysop's screen as ordinary text in front of the
  // word.
  EXPECT_NE(ScreenRow(1).find("[1;31mRED"), std::string::npos) << ScreenRow(1);
  hw_clear_screen(s);
  EXPECT_EQ(hw_set_local_ansi(s, 1), HW_OK);
  hw_write(s, "\x1b[1;31mRED");
  // rfind with position 0 looks at the start of the row alone: RED must be the first thing there,
  // with no piece of the sequence before it.
  EXPECT_EQ(ScreenRow(1).rfind("RED", 0), 0u) << ScreenRow(1);
}

TEST_F(LibraryTest, ACallerWithoutAnsiGetsNoCursorCodes) {
  WriteDoor({}, 60, false);
  hw_session* s = Start();
  hw_write(s, "ab");
  Fake.sentToCaller.clear();
  const std::string screen = ScreenText();
  // Without ANSI the cursor calls do nothing, yet still answer HW_OK.
  EXPECT_EQ(hw_goto(s, 10, 5), HW_OK);
  EXPECT_EQ(hw_clear_line(s), HW_OK);
  EXPECT_EQ(Fake.sentToCaller, "");
  EXPECT_EQ(ScreenText(), screen) << "the sysop's copy does not move either";
  // A form feed is no ANSI code: the screen is cleared for him too.
  EXPECT_EQ(hw_clear_screen(s), HW_OK);
  EXPECT_EQ(Fake.sentToCaller, "\x0c");
}

TEST_F(LibraryTest, TheKitsBannerIsTheDoorsToLeaveOut) {
  for (const bool banner : {true, false}) {
    SCOPED_TRACE(banner ? "with the banner" : "without");
    TearDown();
    SetUp();
    WriteDoor();
    // The fixture's Start cannot be used here: it throws away the bytes sent during the start,
    // where the banner is, and leaves no place for a setting between hw_new and hw_start.
    hw_session* s = hw_new();
    if (!banner) {
      EXPECT_EQ(hw_set_kit_banner(s, 0), HW_OK);
    }
    char name[] = "door";
    char* argv[] = {name, nullptr};
    ASSERT_EQ(hw_start(s, 1, argv, "TEST.CTL"), HW_OK);
    // Comparing the search's outcome with the flag checks both rounds: the banner must be there in
    // the first and absent in the second.
    EXPECT_EQ(Fake.sentToCaller.find("Hingeway Door Kit") != std::string::npos, banner) << Fake.sentToCaller;
    EXPECT_EQ(Fake.localOutput.find("Hingeway Door Kit v1.0") != std::string::npos, banner);
  }
}

// A screen file pauses every 23 lines unless it was found by adding .ANS or
// .ASC to a name without a dot: such a file is a whole screen.
TEST_F(LibraryTest, AScreenFileNamedWithItsExtensionPausesEvery23Lines) {
  WriteDoor();
  std::string art;
  for (int i = 1; i <= 30; ++i) art += "line " + std::to_string(i) + "\r\n";
  dir.write("ART.ANS", art);
  hw_session* s = Start();
  struct Case {
    const char* name;
    bool pauses;
  } cases[] = {{"ART.ANS", true}, {"ART", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fake.sentToCaller.clear();
    if (c.pauses) FakeCallerBytes("n", 1000);  // answered when the prompt waits
    EXPECT_EQ(hw_show_file(s, c.name), HW_OK);
    const size_t prompt = Fake.sentToCaller.find("Continue,Stop,Non-stop ? ");
    EXPECT_EQ(prompt != std::string::npos, c.pauses) << Fake.sentToCaller;
    if (c.pauses) {
      EXPECT_EQ(Fake.sentToCaller.substr(prompt - 9, 9), "line 23\r\n");
    }
    EXPECT_NE(Fake.sentToCaller.find("line 30\r\n"), std::string::npos);
  }
}

TEST_F(LibraryTest, TheLogKeepsAWholeFormattedLine) {
  WriteDoor();
  hw_session* s = Start();
  std::string text;
  // Counting numbers keep the text from repeating itself, so a match below can start nowhere but
  // at the text's beginning.
  for (size_t i = 0; text.size() < HW_PRINTF_MAX + 100; ++i) text += std::to_string(i) + ",";
  EXPECT_EQ(hw_logf(s, "%s", text.c_str()), HW_OK);
  EXPECT_EQ(hw_log(s, text.c_str()), HW_OK);
  const std::string log = dir.read("door.log");
  // The newline right after the kept part shows that the line was cut there and not later.
  const std::string kept = text.substr(0, HW_PRINTF_MAX) + "\n";
  const size_t first = log.find(kept);
  ASSERT_NE(first, std::string::npos) << "hw_logf keeps HW_PRINTF_MAX characters";
  // The search goes on behind the first match, so it must find the second line, the one hw_log
  // wrote.
  EXPECT_NE(log.find(kept, first + kept.size()), std::string::npos) << "so does hw_log";
}

}  // namespace

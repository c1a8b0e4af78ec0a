/*
 * Builds 128-byte PCBOARD.SYS records in two layouts, runs ReadDropFile on them and checks Session
 * and the local screen's output. Pcb12 and Pcb14 hold the fields a test wants to vary, and their
 * Record functions place them at fixed offsets in an otherwise blank or NUL record. The times of
 * the first layout are MBF singles, so the tests carry their own encoder, which is itself checked
 * against hand-written bytes. The fixture's Read resets the shared state, so several reads can
 * follow each other in one test.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "doorkit/drop_files.h"
#include "doorkit/session.h"
#include "tests/doorkit/drop_file_support.h"

namespace {

// An MBF single for a value, built by hand: exponent byte, then 23 bits of fraction.
std::string Mbf(double value) {
  // Zero needs its own path: frexp gives exponent 0 for it, which would end up as exponent byte
  // 0x80 and read back as 0.5.
  if (value == 0) return std::string(4, '\0');
  int exponent = 0;
  const double fraction = std::frexp(std::fabs(value), &exponent);  // [0.5, 1)
  // The leading 1 bit is implied and not stored. For 60, frexp gives 0.9375 and exponent 6; 0.9375
  // * 2 - 1 = 0.875, times 2^23 is 0x700000, and the exponent byte is 6 + 128 = 0x86.
  const uint32_t mantissa = uint32_t(std::lround((fraction * 2 - 1) * 8388608.0));
  std::string b(4, '\0');
  b[0] = char(mantissa & 0xFF);
  b[1] = char(mantissa >> 8 & 0xFF);
  // The sign takes the top bit of the third byte, the place of the implied 1 bit.
  b[2] = char((mantissa >> 16 & 0x7F) | (value < 0 ? 0x80 : 0));
  b[3] = char(exponent + 128);
  return b;
}

TEST(DropFilePcBoard, MbfSingleToNumber) {
  // The value is (1 + fraction) * 2^(exponent byte - 129): 0x82 with fraction 0.25 is 1.25 * 2 =
  // 2.5. Exponent byte 0 means zero whatever the fraction holds, and bytes 0x01 and 0xFF mark the
  // ends of the range.
  const struct {
    uint8_t bytes[4];
    double value;
  } cases[] = {
      {{0x00, 0x00, 0x00, 0x81}, 1},     {{0x00, 0x00, 0x70, 0x86}, 60},     {{0x00, 0x00, 0x80, 0x81}, -1},
      {{0x00, 0x00, 0x00, 0x80}, 0.5},   {{0x12, 0x34, 0x56, 0x00}, 0},      {{0x00, 0xA0, 0x0C, 0x90}, 36000},
      {{0x00, 0x00, 0x20, 0x82}, 2.5},   {{0xFF, 0xFF, 0x7F, 0x81}, 2 - std::ldexp(1.0, -23)},
      {{0x00, 0x00, 0x00, 0xFF}, std::ldexp(1.0, 126)}, {{0x00, 0x00, 0x00, 0x01}, std::ldexp(1.0, -128)},
  };
  for (const auto& c : cases) EXPECT_EQ(MbfSingleToNumber(c.bytes), c.value) << c.value;
  // The test's own encoder agrees with the hand-written bytes.
  EXPECT_EQ(Mbf(60), std::string("\x00\x00\x70\x86", 4));
  EXPECT_EQ(Mbf(36000), std::string("\x00\xA0\x0C\x90", 4));
}

struct Pcb12 {
  std::string speed = "24";
  std::string name = "JOHN VAN DYKE";
  char graphics = '1';
  double a = 2700, b = 0, c = 0;  // offsets 72, 80, 76
};

std::string Pcb12Record(const Pcb12& p) {
  std::string r(128, ' ');
  // The speed must be exactly two characters, since replace with another length would shift the
  // fields behind it.
  r.replace(10, 2, p.speed);
  std::string name = p.name;
  name.resize(25, ' ');
  r.replace(14, 25, name);
  r[57] = p.graphics;
  r.replace(72, 4, Mbf(p.a));
  r.replace(76, 4, Mbf(p.c));
  r.replace(80, 4, Mbf(p.b));
  return r;
}

struct Pcb14 {
  char graphics = 'Y';
  std::string speed = "2400 ";
  std::string first = "JOHN";
  std::string full = "JOHN VAN DYKE";
  int16_t minutes = 45;
  char port = '2';
  char pad = ' ';
};

std::string Pcb14Record(const Pcb14& p) {
  std::string r(128, '\0');
  r[11] = p.graphics;
  r.replace(13, 5, p.speed);
  std::string first = p.first, full = p.full;
  // The padding is a choice because it changes the result: a one-word full name padded with spaces
  // gives the last name " ", but padded with NULs it gives "JOHN".
  first.resize(15, p.pad);
  full.resize(25, p.pad);
  r.replace(25, 15, first);
  r.replace(84, 25, full);
  // Low byte first, in two's complement: 45 is 2D 00 and -5 is FB FF.
  r[109] = char(uint16_t(p.minutes) & 0xFF);
  r[110] = char(uint16_t(p.minutes) >> 8);
  r[125] = p.port;
  r[50] = '9';  // a security level the reader must not take
  return r;
}

class DropFilePcBoardRead : public ::testing::Test {
 protected:
  int Read(BbsType kind, const std::string& record, const char* name = "PCBOARD.SYS") {
    HingewayResetForTest();
    SetControlDefaultsForTest();
    // This must follow the defaults, which set port 1. The value 3 differs from them and from the
    // port in the records, so a test can tell where the port came from.
    Session.PortNumber = 3;  // from the control file
    Session.BbsKind = kind;
    dir.write(name, record);
    CaptureLocalOutput();
    return RunProgram(ReadDropFile);
  }
  TempDir dir;
};

TEST_F(DropFilePcBoardRead, PcBoard12Record) {
  EXPECT_EQ(Read(BbsType::PcBoard12, Pcb12Record({})), 0);
  EXPECT_EQ(Session.UserFirstName, "JOHN");
  // This layout joins the words after the first without a space; the PCBoard 14 reader keeps "VAN
  // DYKE".
  EXPECT_EQ(Session.UserLastName, "VANDYKE");
  EXPECT_EQ(Session.BaudRate, 2400);
  EXPECT_EQ(Session.GraphicsLevel, 3);
  EXPECT_TRUE(Session.AnsiEnabled);
  EXPECT_EQ(Session.TimeLeft, 45);
  EXPECT_EQ(Session.AccessLevel, 0);
  EXPECT_FALSE(Session.LocalMode);
  EXPECT_EQ(Session.PortNumber, 3);  // the control file's port serves the caller
  EXPECT_EQ(LocalOutput, "");
}

TEST_F(DropFilePcBoardRead, PcBoard12SpeedCodes) {
  // Codes the reader does not know, such as "38" or blanks, fall back to 300. Only a capital L
  // marks a local caller, and the speed is then 300 as well.
  const struct {
    const char* code;
    uint16_t baud;
    bool local;
  } cases[] = {
      {"12", 1200, false}, {"24", 2400, false}, {"2 ", 2400, false},  {"48", 4800, false},
      {"96", 9600, false}, {"19", 19200, false}, {"14", 300, false},  {"38", 300, false},
      {"  ", 300, false},  {"L ", 300, true},    {"LO", 300, true},   {"l ", 300, false},
  };
  for (const auto& c : cases) {
    Pcb12 p;
    p.speed = c.code;
    EXPECT_EQ(Read(BbsType::PcBoard12, Pcb12Record(p)), 0);
    EXPECT_EQ(Session.BaudRate, c.baud) << c.code;
    EXPECT_EQ(Session.LocalMode, c.local) << c.code;
    EXPECT_EQ(Session.PortNumber, c.local ? 0 : 3) << c.code;
  }
}

TEST_F(DropFilePcBoardRead, PcBoard12NamesAndGraphics) {
  // A NUL separates words as a space does, and a leading space leaves the first name empty. The
  // 25-letter name fills its field with no separator, so nothing is left for the last name.
  const struct {
    std::string name;
    const char* first;
    const char* last;
  } names[] = {
      {"MARY ANN SMITH", "MARY", "ANNSMITH"},
      {"john", "JOHN", ""},
      {std::string("JOHN\0DOE", 8), "JOHN", "DOE"},
      {" LEADING", "", "LEADING"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXY", "ABCDEFGHIJKLMNOPQRSTUVWXY", ""},
  };
  for (const auto& n : names) {
    Pcb12 p;
    p.name = n.name;
    Read(BbsType::PcBoard12, Pcb12Record(p));
    EXPECT_EQ(Session.UserFirstName, n.first);
    EXPECT_EQ(Session.UserLastName, n.last);
  }
  // Of these flags only '0' turns graphics off; a blank or NUL byte counts as on.
  const std::pair<char, uint8_t> graphics[] = {{'0', 1}, {'1', 3}, {'Y', 3}, {' ', 3}, {'\0', 3}};
  for (const auto& [flag, level] : graphics) {
    Pcb12 p;
    p.graphics = flag;
    Read(BbsType::PcBoard12, Pcb12Record(p));
    EXPECT_EQ(Session.GraphicsLevel, level) << int(flag);
  }
}

TEST_F(DropFilePcBoardRead, PcBoard12TimeSums) {
  const struct {
    // The order is that of the formula, not of the struct or the record, so the loop assigns by
    // name. In the row with 29.9 and 0.6, adding before cutting would give 30.5 s and round to 1
    // minute instead of 0.
    double a, c, b;
    int16_t minutes;
  } cases[] = {
      {36000, 3600, 36600, 50},      // (A + C - B) / 60
      {90, 0, 0, 2},                 // 1.5 rounds away from zero
      {89, 0, 0, 1},
      {29.9, 0.6, 0, 0},             // each value is cut to whole seconds first: 29 + 0
      {59.9, 0, 0, 1},               // 59 s, 0.98 min
      {100000, 0, 0, 255},           // capped
      {std::ldexp(1.0, 100), 0, 0, 255},
      {0, 0, 600, 0},                // negative: nothing left
      {0, 0, std::ldexp(1.0, 100), 0},
      {-120, 0, 0, 0},
      {0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    Pcb12 p;
    p.a = c.a;
    p.c = c.c;
    p.b = c.b;
    Read(BbsType::PcBoard12, Pcb12Record(p));
    EXPECT_EQ(Session.TimeLeft, c.minutes) << c.a << " + " << c.c << " - " << c.b;
  }
}

TEST_F(DropFilePcBoardRead, PcBoard14Record) {
  EXPECT_EQ(Read(BbsType::PcBoard14, Pcb14Record({}), "PCBoard.Sys"), 0);
  EXPECT_EQ(Session.UserFirstName, "JOHN");
  EXPECT_EQ(Session.UserLastName, "VAN DYKE");
  EXPECT_EQ(Session.BaudRate, 2400);
  EXPECT_EQ(Session.PortNumber, 2);
  EXPECT_EQ(Session.GraphicsLevel, 3);
  EXPECT_EQ(Session.TimeLeft, 45);
  // The level is 50 here whatever the record holds; the '9' at offset 50 would show up if it were
  // read.
  EXPECT_EQ(Session.AccessLevel, 50);
  EXPECT_FALSE(Session.LocalMode);
  EXPECT_EQ(LocalOutput, "");
}

TEST_F(DropFilePcBoardRead, PcBoard14Fields) {
  const struct {
    const char* name;
    Pcb14 record;
    std::function<void()> check;
  } cases[] = {
      {"Local speed", {.speed = "Local", .port = '1'},
       [] {
         // "Local" overrides the port digit '1' in the record: speed and port both become 0.
         EXPECT_EQ(Session.BaudRate, 0);
         EXPECT_EQ(Session.PortNumber, 0);
         EXPECT_TRUE(Session.LocalMode);
       }},
      {"38400", {.speed = "38400"}, [] { EXPECT_EQ(Session.BaudRate, 38400); }},
      {"port not a digit", {.port = 'X'},
       [] {
         EXPECT_EQ(Session.PortNumber, 0);
         EXPECT_TRUE(Session.LocalMode);
       }},
      {"graphics N", {.graphics = 'N'}, [] { EXPECT_EQ(Session.GraphicsLevel, 1); }},
      {"graphics 7", {.graphics = '7'}, [] { EXPECT_EQ(Session.GraphicsLevel, 1); }},
      {"graphics unknown", {.graphics = 'Q'},
       [] {
         EXPECT_EQ(Session.GraphicsLevel, 1);
         EXPECT_FALSE(Session.AnsiEnabled);
       }},
      {"one-word full name with spaces", {.full = "JOHN"}, [] { EXPECT_EQ(Session.UserLastName, " "); }},
      {"one-word full name with NULs", {.full = "JOHN", .pad = '\0'},
       [] { EXPECT_EQ(Session.UserLastName, "JOHN"); }},
      {"blank first name", {.first = ""}, [] { EXPECT_EQ(Session.UserFirstName, " "); }},
      {"first name trimmed", {.first = "  jo"}, [] { EXPECT_EQ(Session.UserFirstName, "JO"); }},
      {"negative minutes stay", {.minutes = -5}, [] { EXPECT_EQ(Session.TimeLeft, -5); }},
      {"minutes capped", {.minutes = 1200}, [] { EXPECT_EQ(Session.TimeLeft, 999); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Read(BbsType::PcBoard14, Pcb14Record(c.record)), 0);
    EXPECT_EQ(Session.AccessLevel, 50);
    c.check();
  }
}

TEST_F(DropFilePcBoardRead, ShortRecordStopsTheProgram) {
  // One byte too few is already an error, unlike a short text drop file. The program stops with
  // exit code 0, so the message and the bells are what tell failure from success.
  EXPECT_EQ(Read(BbsType::PcBoard12, Pcb12Record({}).substr(0, 127)), 0);
  EXPECT_EQ(LocalOutput, "\a\aERROR: Can't read system file PCBOARD.SYS\r\n\a\a");
  EXPECT_EQ(Read(BbsType::PcBoard14, Pcb14Record({}).substr(0, 100)), 0);
  EXPECT_EQ(LocalOutput, "\a\aERROR: ... Unable to open pcboard.sys file...\r\n\a\a");
  EXPECT_EQ(Read(BbsType::PcBoard14, ""), 0);
  EXPECT_EQ(Fake.bells, 4);
  // A longer file is read by its first 128 bytes.
  EXPECT_EQ(Read(BbsType::PcBoard14, Pcb14Record({}) + std::string(400, 'z')), 0);
  // The count is back to 0 after four bells in the read before, so it covers a single run.
  EXPECT_EQ(Fake.bells, 0);
  EXPECT_EQ(Session.TimeLeft, 45);
}

TEST_F(DropFilePcBoardRead, FoundInAnyLetterCase) {
  EXPECT_EQ(Read(BbsType::PcBoard12, Pcb12Record({}), "pcboard.sys"), 0);
  EXPECT_EQ(Fake.bells, 0);
  EXPECT_EQ(Session.UserFirstName, "JOHN");
  EXPECT_EQ(Read(BbsType::PcBoard14, Pcb14Record({}), "pcboard.sys"), 0);
  EXPECT_EQ(Fake.bells, 0);
  EXPECT_EQ(Session.UserLastName, "VAN DYKE");
}

}  // namespace

// The caller's bytes through the telnet and UTF-8 decoding: what the door
// reads, what we answer, and that nothing a caller sends grows either
// beyond a few bytes per byte sent.
#include "platform/line/line_codec.h"

#include <gtest/gtest.h>
#include <libtelnet.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "platform/line/line_charset.h"
#include "platform/line/line_terminal.h"

namespace {

const std::string Iac = "\xff", Sb = "\xfa", Se = "\xf0", Will = "\xfb", Wont = "\xfc", Do = "\xfd",
                  Dont = "\xfe";
constexpr char Compress2 = 86;

struct Decoded {
  std::string in, out;
};

// Feeds the pieces one after another, as reads would bring them.
Decoded Feed(const std::vector<std::string>& pieces, bool telnet = true, bool utf8 = false, bool askTerminal = false) {
  LineCodec c;
  Decoded d;
  std::string opening;
  LineCodecStart(c, telnet, utf8, askTerminal, opening);
  for (const std::string& p : pieces) LineCodecReceive(c, p.data(), p.size(), d.in, d.out);
  LineCodecEnd(c);
  return d;
}

std::string Deflate(const std::string& plain) {
  uLongf size = compressBound(uLong(plain.size()));
  std::string packed(size, '\0');
  compress(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(plain.data()),
           uLong(plain.size()));
  packed.resize(size);
  return packed;
}

TEST(LineCodecTest, TelnetDataCommandsAndSubnegotiations) {
  struct Case {
    const char* what;
    std::vector<std::string> pieces;
    std::string in;
  };
  const Case cases[] = {
      {"plain data", {"abc"}, "abc"},
      {"a doubled 255 is one data byte", {"a" + Iac + Iac + "b"}, "a\xff" "b"},
      {"the doubled 255 split between reads", {"a" + Iac, Iac + "b"}, "a\xff" "b"},
      {"a subnegotiation is dropped whole", {"a" + Iac + Sb + "\x18" "\x00xterm" + Iac + Se + "b"}, "ab"},
      {"a subnegotiation split everywhere", {"a" + Iac, Sb, "\x18", "xt" + Iac, Se + "b"}, "ab"},
      {"a 255 inside a subnegotiation", {Iac + Sb + "\x18" + Iac + Iac + "x" + Iac + Se + "c"}, "c"},
      {"an option byte 255 is not data", {Iac + Will + Iac + "z"}, "z"},
      {"CR NUL and CR LF from a client in text mode", {"a\r", std::string(1, '\0') + "b\r\nc"}, "a\rb\rc"},
  };
  for (const Case& c : cases) EXPECT_EQ(Feed(c.pieces).in, c.in) << c.what;
}

TEST(LineCodecTest, ACompressedStreamTheDoorNeverOfferedIsNeverInflated) {
  // Inflated, this would be a million option requests; to the door it is
  // only the compressed bytes, read as data.
  std::string requests;
  for (int i = 0; i < 200000; ++i) requests += Iac + Do + "\x05";
  const std::string packed = Deflate(requests);
  const Decoded d = Feed({Iac + Sb + std::string(1, Compress2) + Iac + Se, packed});
  EXPECT_LE(d.in.size(), packed.size());
  EXPECT_LE(d.out.size(), packed.size());

  // Right after a request for option 255 (an option byte that looks like an
  // IAC to a parser that loses step): still never inflated.
  const Decoded after = Feed({Iac + Will + Iac + Iac + Sb + std::string(1, Compress2) + Iac + Se + packed});
  EXPECT_LE(after.in.size(), packed.size());

  // Asked with an option request, compression is refused.
  const Decoded asked = Feed({Iac + Will + std::string(1, Compress2)});
  EXPECT_EQ(asked.out, Iac + Dont + std::string(1, Compress2));
}

TEST(LineCodecTest, OptionsWeDoNotOfferAreRefusedAndAnswersStayInProportion) {
  EXPECT_EQ(Feed({Iac + Do + "\x1f"}).out, Iac + Wont + "\x1f");  // NAWS: not ours to do
  EXPECT_EQ(Feed({Iac + Will + "\x1f"}).out, Iac + Dont + "\x1f");  // his window size: not asked for
  EXPECT_EQ(Feed({Iac + Will + "\x18"}).out, Iac + Dont + "\x18");  // nor his terminal's name
  // For a door that wants them, his name is asked for.
  EXPECT_EQ(Feed({Iac + Will + "\x18"}, true, false, true).out, Iac + Sb + "\x18\x01" + Iac + Se);
  EXPECT_EQ(Feed({Iac + Will + "\x05"}).out, Iac + Dont + "\x05");  // STATUS: not asked for
  std::string flood;
  for (int i = 0; i < 10000; ++i) flood += Iac + Do + "\x1f" + Iac + Dont + "\x1f" + Iac + Will + "\x18";
  const Decoded d = Feed({flood});
  EXPECT_TRUE(d.in.empty());
  EXPECT_LE(d.out.size(), flood.size());
}

TEST(LineCodecTest, Utf8InputBecomesCp437AndBrokenSequencesAQuestionMark) {
  struct Case {
    std::vector<std::string> pieces;
    std::string in;
  };
  const Case cases[] = {
      {{"\xe2\x96\xa0"}, "\xfe"},          // a square
      {{"\xe2", "\x96", "\xa0"}, "\xfe"},  // split between reads
      {{"\xe2\x96" "a"}, "?a"},            // cut short
      {{"\xff" "b"}, "?b"},                // starts nothing
  };
  for (const Case& c : cases) EXPECT_EQ(Feed(c.pieces, false, true).in, c.in);
}

// RFC 3629: a character in more bytes than it needs (an overlong form), a
// UTF-16 surrogate and anything above U+10FFFF are no character. Each is one
// "?", whatever its length, and the byte after it is read as it comes; so
// no caller spells ESC or CR past a check of the bytes.
TEST(LineCodecTest, Utf8OverlongFormsAndSurrogatesAreAQuestionMark) {
  struct Case {
    const char* what;
    std::string bytes;
    std::string in;
  };
  const Case cases[] = {
      {"ESC in two bytes", "\xc0\x9b", "?"},
      {"the last two-byte overlong", "\xc1\xbf", "?"},
      {"ESC in three bytes", "\xe0\x80\x9b", "?"},
      {"CR in three bytes", "\xe0\x80\x8d", "?"},
      {"U+07FF in three bytes", "\xe0\x9f\xbf", "?"},
      {"ESC in four bytes", "\xf0\x80\x80\x9b", "?"},
      {"U+FFFF in four bytes", "\xf0\x8f\xbf\xbf", "?"},
      {"the first surrogate", "\xed\xa0\x80", "?"},
      {"the last surrogate", "\xed\xbf\xbf", "?"},
      {"a surrogate pair, as CESU-8 writes one", "\xed\xa0\xbd\xed\xb8\x80", "??"},
      {"above U+10FFFF", "\xf4\x90\x80\x80", "?"},
      {"a lead byte RFC 3629 never uses", "\xf5\x80\x80\x80", "?"},
      {"an overlong ESC before an arrow's rest", "\xe0\x80\x9b[A", "?[A"},
      {"an overlong form cut short", "\xe0\x80" "A", "?A"},
      // The shortest forms on either side still come through.
      {"two bytes: C with cedilla", "\xc3\x87", "\x80"},
      {"three bytes: the house", "\xe2\x8c\x82", "\x7f"},
      {"a square right after a surrogate", "\xed\xa0\x80\xe2\x96\xa0", "?\xfe"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Feed({c.bytes}, false, true).in, c.in) << c.what;
    // The same one byte at a time, as reads could bring it.
    std::vector<std::string> bytes;
    for (char b : c.bytes) bytes.push_back(std::string(1, b));
    EXPECT_EQ(Feed(bytes, false, true).in, c.in) << c.what << ", byte by byte";
  }
}

// Without telnet (",raw", and every line that is not a socket) an LF right
// after a CR belongs to the caller's Enter, as a telnet client in text mode
// sends it and a bridge passes it on; any other LF is a key.
TEST(LineCodecTest, ARawLineTakesCrLfAsOneEnter) {
  struct Case {
    const char* what;
    std::vector<std::string> pieces;
    std::string in;
  };
  const Case cases[] = {
      {"CR LF", {"y\r\nn"}, "y\rn"},
      {"CR LF split between reads", {"y\r", "\nn"}, "y\rn"},
      {"CR alone", {"y\rn"}, "y\rn"},
      {"LF alone", {"y\nn"}, "y\nn"},
      {"LF CR", {"\n\r"}, "\n\r"},
      {"two Enters", {"\r\n\r\n"}, "\r\r"},
      {"CR CR LF", {"\r\r\n"}, "\r\r"},
      {"CR LF LF: the second LF is a key", {"\r\n\n"}, "\r\n"},
      {"CR NUL stays as it came", {std::string("\r\0x", 3)}, std::string("\r\0x", 3)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Feed(c.pieces, false, false).in, c.in) << c.what;
    EXPECT_EQ(Feed(c.pieces, false, true).in, c.in) << c.what << ", UTF-8";
  }
}

TEST(LineCodecTest, SendingEscapes255AndTranslatesForAUtf8Caller) {
  LineCodec c;
  std::string out;
  LineCodecStart(c, true, true, false, out);
  out.clear();
  LineCodecSend(c, "\xfe\xff", 2, out);
  EXPECT_EQ(out, "\xe2\x96\xa0\xc2\xa0");  // 255 is a non-breaking space in UTF-8: no IAC to escape
  LineCodecEnd(c);
  LineCodecStart(c, true, false, false, out);
  out.clear();
  LineCodecSend(c, "a\xff", 2, out);
  EXPECT_EQ(out, "a\xff\xff");
  LineCodecEnd(c);
}

// The window size and the terminal's name a telnet client tells, as the
// codec keeps them: the latest size, the first name, nothing unbounded.
TEST(LineCodecTest, WindowSizeAndTerminalTypeFromTheClient) {
  const std::string Naws = "\x1f", Ttype = "\x18", Is = std::string(1, '\0');
  const std::string size132x50 = Iac + Sb + Naws + std::string("\x00\x84\x00\x32", 4) + Iac + Se;
  struct Case {
    const char* what;
    std::vector<std::string> pieces;
    int columns, rows;
    std::string type, in;
  };
  const Case cases[] = {
      {"a window size", {"a" + size132x50 + "b"}, 132, 50, "", "ab"},
      {"split everywhere", {"a" + Iac, Sb, Naws, std::string("\x00", 1), std::string("\x84\x00", 2), "\x32" + Iac, Se + "b"},
       132, 50, "", "ab"},
      {"the latest kept", {size132x50, Iac + Sb + Naws + std::string("\x00\x50\x00\x19", 4) + Iac + Se}, 80, 25, "", ""},
      {"a 255 in it doubled", {Iac + Sb + Naws + std::string("\x00", 1) + Iac + Iac + std::string("\x00\x18", 2) + Iac + Se},
       255, 24, "", ""},
      {"0 says nothing of that side", {size132x50, Iac + Sb + Naws + std::string("\x00\x00\x00\x28", 4) + Iac + Se},
       132, 40, "", ""},
      {"too short or too long: dropped", {Iac + Sb + Naws + "\x01\x02" + Iac + Se, Iac + Sb + Naws + "12345" + Iac + Se},
       0, 0, "", ""},
      {"the terminal's name", {Iac + Sb + Ttype + Is + "XTERM-256COLOR" + Iac + Se + "c"}, 0, 0, "XTERM-256COLOR", "c"},
      {"only the first name",
       {Iac + Sb + Ttype + Is + "ANSI" + Iac + Se, Iac + Sb + Ttype + Is + "VT100" + Iac + Se}, 0, 0, "ANSI", ""},
      {"a name with a control code: none",
       {Iac + Sb + Ttype + Is + "AN\x1b[2JSI" + Iac + Se}, 0, 0, "", ""},
      {"a name too long: none", {Iac + Sb + Ttype + Is + std::string(100, 'X') + Iac + Se}, 0, 0, "", ""},
      {"SEND from the client is no name", {Iac + Sb + Ttype + "\x01" + Iac + Se}, 0, 0, "", ""},
      {"another option's subnegotiation: dropped", {Iac + Sb + "\x20" + "38400,38400" + Iac + Se + "d"}, 0, 0, "", "d"},
      {"ended by a command: dropped", {Iac + Sb + Naws + std::string("\x00\x84", 2) + Iac + "\xf1" + "e"}, 0, 0, "", "e"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const bool asked : {true, false}) {
      LineCodec codec;
      std::string opening, in, out;
      LineCodecStart(codec, true, false, asked, opening);
      for (const std::string& p : c.pieces) LineCodecReceive(codec, p.data(), p.size(), in, out);
      // Not asked for, nothing of it is kept.
      EXPECT_EQ(codec.columns, asked ? c.columns : 0);
      EXPECT_EQ(codec.rows, asked ? c.rows : 0);
      EXPECT_EQ(codec.terminalType, asked ? c.type : "");
      EXPECT_EQ(in, c.in);
      LineCodecEnd(codec);
    }
  }
}

TEST(LineCodecTest, WeAskForTheWindowSizeAndTheTerminalTypeOnce) {
  LineCodec c;
  std::string opening;
  // A door that does not want them sends the opening it always has.
  LineCodecStart(c, true, false, false, opening);
  EXPECT_EQ(opening, Iac + Will + "\x01" + Iac + Will + "\x03" + Iac + Will + std::string(1, '\0') + Iac + Do +
                         std::string(1, '\0'));
  opening.clear();
  LineCodecStart(c, true, false, true, opening);
  EXPECT_NE(opening.find(Iac + Do + "\x1f"), std::string::npos);
  EXPECT_NE(opening.find(Iac + Do + "\x18"), std::string::npos);
  // A client that says WILL and WONT over and over is asked for its name once.
  std::string flood;
  for (int i = 0; i < 1000; ++i) flood += Iac + Will + "\x18" + Iac + Wont + "\x18";
  std::string in, out;
  LineCodecReceive(c, flood.data(), flood.size(), in, out);
  size_t asked = 0;
  for (size_t at = out.find(Iac + Sb + "\x18\x01"); at != std::string::npos; at = out.find(Iac + Sb + "\x18\x01", at + 1))
    ++asked;
  EXPECT_EQ(asked, 1u);
  EXPECT_LE(out.size(), flood.size() + 6);  // an answer per request, and the one question
  LineCodecEnd(c);
}

// The caller's character set other than CP437 and UTF-8: the door's CP437
// in it, his bytes back as CP437.
TEST(LineCodecTest, OtherCharacterSetsBothWays) {
  struct Case {
    const char* name;
    CharsetKind kind;
    std::string sent;      // the door's CP437
    std::string wire;      // what the caller gets
    std::string typed;     // what he sends
    std::string received;  // what the door reads
  };
  const Case cases[] = {
      // A box, a shade, e acute, the pound sign: the graphics as stand-ins.
      {"US-ASCII", CharsetKind::Ascii, "\xc9\xcd\xbb\xb1\x82\x9c\x1b[0m\r\n", "+=+#eL\x1b[0m\r\n", "a\xe9z", "a?z"},
      {"windows-1252", CharsetKind::Other, "\x82\x9c\xc9\xe1" "A\x1b[1;33m", "\xe9\xa3?\xdf" "A\x1b[1;33m",
       "\xe9\x80\x81", "\x82??"},
      {"IBM850", CharsetKind::Other, "\x82\xc9\xb1\xe1", "\x82\xc9\xb1\xe1", "\x82\xd0", "\x82?"},
      {"ISO-8859-1", CharsetKind::Other, "\x84\xfe", "\xe4?", "\xe4\x85", "\x84?"},
      // A set of more than one byte a character: a character split between reads.
      {"Shift_JIS", CharsetKind::Other, "A\xe1", "A?", "\x82\xa0" "b", "?b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CharsetKind kind;
    std::string why;
    ASSERT_TRUE(CharsetLookUp(c.name, kind, why)) << why;
    EXPECT_EQ(kind, c.kind);
    for (bool telnet : {false, true}) {
      LineCodec codec;
      std::string opening, out, in, answers;
      LineCodecStart(codec, telnet, false, false, opening);
      codec.charset = LineCharsetNew(kind, c.name);
      LineCodecSend(codec, c.sent.data(), c.sent.size(), out);
      EXPECT_EQ(out, c.wire);
      for (char b : c.typed) LineCodecReceive(codec, &b, 1, in, answers);
      EXPECT_EQ(in, c.received);
      LineCodecEnd(codec);
    }
  }
}

TEST(LineCodecTest, CharacterSetNames) {
  const struct {
    const char* name;
    bool known;
    CharsetKind kind;
  } cases[] = {
      {"IBM437", true, CharsetKind::Cp437},      {"cp437", true, CharsetKind::Cp437},
      {"UTF-8", true, CharsetKind::Utf8},        {"utf8", true, CharsetKind::Utf8},
      {"US-ASCII", true, CharsetKind::Ascii},    {"ANSI_X3.4-1968", true, CharsetKind::Ascii},
      {"IBM850", true, CharsetKind::Other},      {"KOI8-R", true, CharsetKind::Other},
      {"UTF-16", false, CharsetKind::Cp437},     {"UTF-32BE", false, CharsetKind::Cp437},
      {"NO-SUCH-SET", false, CharsetKind::Cp437}, {"latin1//TRANSLIT", false, CharsetKind::Cp437},
      {"", false, CharsetKind::Cp437},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CharsetKind kind = CharsetKind::Cp437;
    std::string why;
    EXPECT_EQ(CharsetLookUp(c.name, kind, why), c.known);
    if (c.known) {
      EXPECT_EQ(kind, c.kind);
    }
    EXPECT_EQ(why.empty(), c.known);
  }
}

}  // namespace

// The caller's bytes through the telnet and UTF-8 decoding: what the door
// reads, what we answer, and that nothing a caller sends grows either
// beyond a few bytes per byte sent.
#include "platform/line_codec.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

namespace {

const std::string Iac = "\xff", Sb = "\xfa", Se = "\xf0", Will = "\xfb", Wont = "\xfc", Do = "\xfd",
                  Dont = "\xfe";
constexpr char Compress2 = 86;

struct Decoded {
  std::string in, out;
};

// Feeds the pieces one after another, as reads would bring them.
Decoded Feed(const std::vector<std::string>& pieces, bool telnet = true, bool utf8 = false) {
  LineCodec c;
  Decoded d;
  std::string opening;
  LineCodecStart(c, telnet, utf8, opening);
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
  EXPECT_EQ(Feed({Iac + Will + "\x18"}).out, Iac + Dont + "\x18");  // TTYPE: not asked for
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
  LineCodecStart(c, true, true, out);
  out.clear();
  LineCodecSend(c, "\xfe\xff", 2, out);
  EXPECT_EQ(out, "\xe2\x96\xa0\xc2\xa0");  // 255 is a non-breaking space in UTF-8: no IAC to escape
  LineCodecEnd(c);
  LineCodecStart(c, true, false, out);
  out.clear();
  LineCodecSend(c, "a\xff", 2, out);
  EXPECT_EQ(out, "a\xff\xff");
  LineCodecEnd(c);
}

}  // namespace

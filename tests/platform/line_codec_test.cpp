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

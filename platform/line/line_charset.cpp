#include "platform/line/line_charset.h"

#include <iconv.h>
#include <strings.h>

#include <cerrno>

#include "platform/terminal/cp437_ascii.h"
#include "platform/terminal/terminal.h"

namespace {

// IANA's names and aliases of the three sets the kit speaks without iconv
// (and the spellings iconv itself gives them).
constexpr std::string_view Cp437Names[] = {"IBM437", "cp437", "437", "csPC8CodePage437"};
constexpr std::string_view Utf8Names[] = {"UTF-8", "UTF8", "csUTF8"};
constexpr std::string_view AsciiNames[] = {"US-ASCII", "ASCII",   "ANSI_X3.4-1968", "ANSI_X3.4-1986",
                                           "iso-ir-6", "ISO_646.irv:1991", "ISO646-US", "us",
                                           "IBM367",   "cp367",   "csASCII"};

bool Named(std::string_view name, const std::string_view* names, size_t count) {
  for (size_t i = 0; i < count; ++i)
    if (names[i].size() == name.size() && strncasecmp(names[i].data(), name.data(), name.size()) == 0) return true;
  return false;
}

// A name as IANA writes them: at most 40 characters of letters, digits and
// a few marks. Anything else (iconv's "//TRANSLIT" suffixes among them)
// names no set.
bool LooksLikeName(std::string_view name) {
  if (name.empty() || name.size() > 40) return false;
  for (char c : name) {
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                    c == '_' || c == '.' || c == ':' || c == '+' || c == '(' || c == ')';
    if (!ok) return false;
  }
  return true;
}

const iconv_t NoConverter = iconv_t(-1);

// One character, given as UTF-8, in the set cd converts to, with the set's
// shift state put back after it; false when the set lacks it.
bool ConvertOne(iconv_t cd, const std::string& utf8, std::string& out) {
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  char buffer[32];
  char* in = const_cast<char*>(utf8.data());
  size_t inLeft = utf8.size();
  char* to = buffer;
  size_t room = sizeof buffer;
  if (iconv(cd, &in, &inLeft, &to, &room) == size_t(-1) || inLeft != 0) return false;
  if (iconv(cd, nullptr, nullptr, &to, &room) == size_t(-1)) return false;
  out.assign(buffer, sizeof buffer - room);
  return true;
}

}  // namespace

struct LineCharset {
  CharsetKind kind = CharsetKind::Cp437;
  std::string out[256];
  iconv_t decoder = NoConverter;
  std::string pending;  // bytes of a character not yet complete
};

bool CharsetLookUp(std::string_view name, CharsetKind& kind, std::string& why) {
  why.clear();
  if (Named(name, Cp437Names, std::size(Cp437Names))) return kind = CharsetKind::Cp437, true;
  if (Named(name, Utf8Names, std::size(Utf8Names))) return kind = CharsetKind::Utf8, true;
  if (Named(name, AsciiNames, std::size(AsciiNames))) return kind = CharsetKind::Ascii, true;
  if (!LooksLikeName(name)) {
    why = "not a character set name";
    return false;
  }
  const std::string text(name);
  const iconv_t encoder = iconv_open(text.c_str(), "UTF-8");
  const iconv_t decoder = iconv_open("UTF-32LE", text.c_str());
  const bool known = encoder != NoConverter && decoder != NoConverter;
  bool carriesAscii = known;
  for (int c = 0; carriesAscii && c < 0x80; ++c) {
    std::string got;
    carriesAscii = ConvertOne(encoder, std::string(1, char(c)), got) && got == std::string(1, char(c));
  }
  if (encoder != NoConverter) iconv_close(encoder);
  if (decoder != NoConverter) iconv_close(decoder);
  if (!known) {
    why = "not a character set this system knows";
    return false;
  }
  if (!carriesAscii) {
    why = "does not carry ASCII as it is";
    return false;
  }
  kind = CharsetKind::Other;
  return true;
}

LineCharset* LineCharsetNew(CharsetKind kind, const std::string& name) {
  if (kind != CharsetKind::Ascii && kind != CharsetKind::Other) return nullptr;
  LineCharset* c = new LineCharset;
  c->kind = kind;
  iconv_t encoder = NoConverter;
  if (kind == CharsetKind::Other) {
    encoder = iconv_open(name.c_str(), "UTF-8");
    c->decoder = iconv_open("UTF-32LE", name.c_str());
  }
  for (int ch = 0; ch < 256; ++ch) {
    std::string& out = c->out[ch];
    if (ch < 0x80) {
      out.assign(1, char(ch));  // control codes and ASCII go as they are
    } else if (kind == CharsetKind::Ascii) {
      out.assign(1, Cp437ToAscii[ch]);
    } else if (encoder == NoConverter || !ConvertOne(encoder, Cp437ToUtf8(uint8_t(ch)), out)) {
      out = "?";
    }
  }
  if (encoder != NoConverter) iconv_close(encoder);
  return c;
}

void LineCharsetFree(LineCharset* charset) {
  if (!charset) return;
  if (charset->decoder != NoConverter) iconv_close(charset->decoder);
  delete charset;
}

CharsetKind LineCharsetKindOf(const LineCharset& charset) { return charset.kind; }

void LineCharsetEncode(const LineCharset& charset, const char* data, size_t size, std::string& out) {
  out.reserve(out.size() + size);
  for (size_t i = 0; i < size; ++i) out += charset.out[uint8_t(data[i])];
}

void LineCharsetDecode(LineCharset& c, uint8_t byte, std::string& in) {
  if (c.pending.empty() && byte < 0x80) {
    in += char(byte);
    return;
  }
  if (c.kind != CharsetKind::Other || c.decoder == NoConverter) {
    in += '?';  // US-ASCII has nothing above 7Fh
    return;
  }
  c.pending += char(byte);
  char32_t codes[8];
  char* from = c.pending.data();
  size_t left = c.pending.size();
  char* to = reinterpret_cast<char*>(codes);
  size_t room = sizeof codes;
  const bool failed = iconv(c.decoder, &from, &left, &to, &room) == size_t(-1);
  const int error = errno;
  for (size_t i = 0; i < (sizeof codes - room) / sizeof(char32_t); ++i)
    in += codes[i] < 0x80 ? char(codes[i]) : char(UnicodeToCp437(codes[i]));
  c.pending.erase(0, c.pending.size() - left);
  // A character begun and not yet complete waits for its next byte, but not
  // for ever: no set's characters are longer than this.
  constexpr size_t LongestCharacter = 6;
  if (failed && (error != EINVAL || c.pending.size() >= LongestCharacter)) {
    in += '?';
    c.pending.clear();
    iconv(c.decoder, nullptr, nullptr, nullptr, nullptr);
  }
}

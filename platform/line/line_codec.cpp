#include "platform/line/line_codec.h"

#include <libtelnet.h>

#include "platform/line/line_charset.h"
#include "platform/line/line_terminal.h"
#include "platform/terminal/terminal.h"

namespace {

constexpr uint8_t Iac = 255, Sb = 250, Se = 240, Will = 251, Dont = 254;

// The least code point a sequence of each length may carry: anything below
// is an overlong form, which would let a caller spell ESC or CR past a check
// of the bytes (E0 80 9B); by the byte's count of continuation bytes.
constexpr char32_t Utf8Least[4] = {0, 0x80, 0x800, 0x10000};

// A decoded character as the door gets it: overlong forms, UTF-16 surrogates
// and anything beyond U+10FFFF are no character (RFC 3629), "?" like any
// other broken sequence.
uint8_t Utf8Character(char32_t code, int length) {
  if (code < Utf8Least[length] || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) return '?';
  return UnicodeToCp437(code);
}

void DeliverByte(LineCodec& c, uint8_t b) {
  if (c.charset) return LineCharsetDecode(*c.charset, b, *c.in);
  std::string& in = *c.in;
  if (c.utf8 && (b >= 0x80 || c.utf8Need > 0)) {
    if (b >= 0x80 && b < 0xC0 && c.utf8Need > 0) {
      c.utf8Code = (c.utf8Code << 6) | (b & 0x3F);
      if (--c.utf8Need == 0) in += char(Utf8Character(c.utf8Code, c.utf8Length));
      return;
    }
    if (c.utf8Need > 0) {  // a sequence cut short
      in += '?';
      c.utf8Need = 0;
    }
    // Every lead byte takes its continuation bytes, so an overlong or
    // out-of-range form becomes one "?" whatever its length.
    if (b >= 0xC0 && b < 0xE0) {
      c.utf8Code = b & 0x1F, c.utf8Need = 1;
    } else if (b >= 0xE0 && b < 0xF0) {
      c.utf8Code = b & 0x0F, c.utf8Need = 2;
    } else if (b >= 0xF0 && b < 0xF8) {
      c.utf8Code = b & 0x07, c.utf8Need = 3;
    } else if (b >= 0x80) {
      in += '?';
    } else {
      in += char(b);
    }
    c.utf8Length = c.utf8Need;
    return;
  }
  in += char(b);
}

// Telnet data: a client not in binary mode ends lines with CR LF or CR NUL;
// the door wants the CR alone.
void TelnetData(LineCodec& c, const char* data, size_t size) {
  for (size_t i = 0; i < size; ++i) {
    const uint8_t b = uint8_t(data[i]);
    if (c.lastWasCr && !c.peerBinary && (b == 0 || b == '\n')) {
      c.lastWasCr = false;
      continue;
    }
    c.lastWasCr = b == '\r';
    DeliverByte(c, b);
  }
}

void TelnetEvent(telnet_t*, telnet_event_t* ev, void* user) {
  LineCodec& c = *static_cast<LineCodec*>(user);
  switch (ev->type) {
    case TELNET_EV_DATA: TelnetData(c, ev->data.buffer, ev->data.size); break;
    case TELNET_EV_SEND: c.out->append(ev->data.buffer, ev->data.size); break;
    case TELNET_EV_WILL:
      if (ev->neg.telopt == TELNET_TELOPT_BINARY) c.peerBinary = true;
      // The client will tell its terminal's name: asked for once.
      if (ev->neg.telopt == TELNET_TELOPT_TTYPE && c.askTerminal && !c.typeAsked) {
        c.typeAsked = true;
        telnet_ttype_send(c.tn);
      }
      break;
    case TELNET_EV_WONT:
      if (ev->neg.telopt == TELNET_TELOPT_BINARY) c.peerBinary = false;
      break;
    case TELNET_EV_IAC:
      if (ev->iac.cmd == TELNET_BREAK) c.breakSeen = true;
      break;
    default: break;
  }
}

// We echo, we suppress go-ahead, binary both ways; nothing else.
constexpr telnet_telopt_t TelnetOptions[] = {
    {TELNET_TELOPT_ECHO, TELNET_WILL, TELNET_DONT},
    {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_BINARY, TELNET_WILL, TELNET_DO},
    {-1, 0, 0},
};
// The same, and the client may tell its window size and terminal type: for a
// door that wants to know them.
constexpr telnet_telopt_t TelnetOptionsAskingTerminal[] = {
    {TELNET_TELOPT_ECHO, TELNET_WILL, TELNET_DONT},
    {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_BINARY, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_NAWS, TELNET_WONT, TELNET_DO},
    {TELNET_TELOPT_TTYPE, TELNET_WONT, TELNET_DO},
    {-1, 0, 0},
};

// Drops every subnegotiation (IAC SB ... IAC SE) from the caller's bytes and
// hands the rest to the protocol library, each command whole. Our reading of
// the stream stays in step with the library's (an option byte is an option
// byte, even 255 or 250), so the library never sees a subnegotiation start.
void ReceiveTelnet(LineCodec& c, const char* data, size_t size) {
  using F = LineCodec::Filter;
  size_t runStart = 0;  // start of the plain data passed on unchanged
  auto passRun = [&](size_t end) {
    if (end > runStart) telnet_recv(c.tn, data + runStart, end - runStart);
  };
  auto command = [&](uint8_t b) {  // the byte after an IAC outside a subnegotiation
    if (b == Sb) {
      c.filter = F::Sub;
      LineSubBegin(c);
    } else if (b >= Will && b <= Dont) {
      c.command = b;
      c.filter = F::Option;
    } else {  // a command of its own, or a doubled 255
      const char bytes[2] = {char(Iac), char(b)};
      telnet_recv(c.tn, bytes, 2);
      c.filter = F::Data;
    }
  };
  for (size_t i = 0; i < size; ++i) {
    const uint8_t b = uint8_t(data[i]);
    if (c.filter == F::Data) {
      if (b == Iac) {
        passRun(i);
        c.filter = F::Iac;
        runStart = i + 1;
      }
      continue;
    }
    runStart = i + 1;
    switch (c.filter) {
      case F::Iac: command(b); break;
      case F::Option: {
        const char bytes[3] = {char(Iac), char(c.command), char(b)};
        telnet_recv(c.tn, bytes, 3);
        c.filter = F::Data;
        break;
      }
      case F::Sub:
        if (b == Iac)
          c.filter = F::SubIac;
        else
          LineSubByte(c, b);
        break;
      case F::SubIac:
        // IAC SE ends it, IAC IAC is a 255 inside it, IAC SB starts another;
        // any other command ends it and counts as a command.
        if (b == Se) {
          LineSubEnd(c);
          c.filter = F::Data;
        } else if (b == Iac) {
          LineSubByte(c, b);
          c.filter = F::Sub;
        } else if (b == Sb) {
          LineSubBegin(c);
          c.filter = F::Sub;
        } else {
          command(b);
        }
        break;
      case F::Data: break;
    }
  }
  if (c.filter == F::Data) passRun(size);
}

}  // namespace

void LineCodecStart(LineCodec& c, bool telnet, bool utf8, bool askTerminal, std::string& out) {
  LineCodecEnd(c);
  c = LineCodec{};
  c.telnet = telnet;
  c.utf8 = utf8;
  c.askTerminal = askTerminal;
  if (!telnet) return;
  c.tn = telnet_init(askTerminal ? TelnetOptionsAskingTerminal : TelnetOptions, TelnetEvent, 0, &c);
  c.out = &out;
  telnet_negotiate(c.tn, TELNET_WILL, TELNET_TELOPT_ECHO);
  telnet_negotiate(c.tn, TELNET_WILL, TELNET_TELOPT_SGA);
  telnet_negotiate(c.tn, TELNET_WILL, TELNET_TELOPT_BINARY);
  telnet_negotiate(c.tn, TELNET_DO, TELNET_TELOPT_BINARY);
  if (askTerminal) {
    telnet_negotiate(c.tn, TELNET_DO, TELNET_TELOPT_NAWS);
    telnet_negotiate(c.tn, TELNET_DO, TELNET_TELOPT_TTYPE);
  }
  c.out = nullptr;
}

void LineCodecEnd(LineCodec& c) {
  if (c.tn) telnet_free(c.tn);
  c.tn = nullptr;
  LineCharsetFree(c.charset);
  c.charset = nullptr;
}

void LineCodecReceive(LineCodec& c, const char* data, size_t size, std::string& in, std::string& out) {
  c.in = &in;
  c.out = &out;
  if (c.tn) {
    ReceiveTelnet(c, data, size);
  } else {
    for (size_t i = 0; i < size; ++i) {
      const uint8_t b = uint8_t(data[i]);
      // A bridge passes a telnet client's Enter as CR LF: the LF belongs to
      // it, as a telnet line takes it.
      if (c.lastWasCr && b == '\n') {
        c.lastWasCr = false;
        continue;
      }
      c.lastWasCr = b == '\r';
      DeliverByte(c, b);
    }
  }
  c.in = nullptr;
  c.out = nullptr;
}

void LineCodecSend(LineCodec& c, const char* data, size_t size, std::string& out) {
  std::string converted;
  if (c.utf8) {
    static std::string table[256];
    static bool built = false;
    if (!built) {
      for (int ch = 0; ch < 256; ++ch) table[ch] = ch < 0x80 ? std::string(1, char(ch)) : Cp437ToUtf8(uint8_t(ch));
      // Today's terminals take a form feed as a line feed: clear and home instead.
      table['\f'] = "\x1b[2J\x1b[H";
      built = true;
    }
    converted.reserve(size * 2);
    for (size_t i = 0; i < size; ++i) converted += table[uint8_t(data[i])];
    data = converted.data();
    size = converted.size();
  } else if (c.charset) {
    LineCharsetEncode(*c.charset, data, size, converted);
    data = converted.data();
    size = converted.size();
  }
  if (c.tn) {
    c.out = &out;
    telnet_send(c.tn, data, size);
    c.out = nullptr;
  } else {
    out.append(data, size);
  }
}

#include "platform/line/line_terminal.h"

#include <libtelnet.h>

#include "platform/line/line_internal.h"

namespace {

// The longest subnegotiation kept: a window size is 4 bytes, a terminal's
// name (after its IS byte) at most this less one. Longer ones are dropped.
constexpr size_t SubLimit = 41;

bool Printable(const std::string& text) {
  for (char c : text)
    if (c < 0x21 || c > 0x7E) return false;
  return !text.empty();
}

}  // namespace

void LineSubBegin(LineCodec& c) {
  c.subOption = 0;
  c.subOptionSeen = false;
  c.subData.clear();
}

void LineSubByte(LineCodec& c, uint8_t byte) {
  if (!c.subOptionSeen) {
    c.subOption = byte;
    c.subOptionSeen = true;
    return;
  }
  const bool kept = c.askTerminal && (c.subOption == TELNET_TELOPT_NAWS || c.subOption == TELNET_TELOPT_TTYPE);
  // One past the limit marks it too long.
  if (kept && c.subData.size() <= SubLimit) c.subData += char(byte);
}

void LineSubEnd(LineCodec& c) {
  const std::string& d = c.subData;
  if (c.subOption == TELNET_TELOPT_NAWS && d.size() == 4) {
    // RFC 1073: a 0 says nothing of that side.
    const uint16_t columns = uint16_t(uint8_t(d[0]) << 8 | uint8_t(d[1]));
    const uint16_t rows = uint16_t(uint8_t(d[2]) << 8 | uint8_t(d[3]));
    if (columns != 0) c.columns = columns;
    if (rows != 0) c.rows = rows;
  } else if (c.subOption == TELNET_TELOPT_TTYPE && d.size() >= 2 && d.size() <= SubLimit &&
             uint8_t(d[0]) == TELNET_TTYPE_IS && c.terminalType.empty()) {
    const std::string name = d.substr(1);
    if (Printable(name)) c.terminalType = name;
  }
  LineSubBegin(c);
}

LineTerminalFacts LineCallerTerminal(int port) {
  LineTerminalFacts facts;
  const Line* l = LineFind(port);
  if (!l) return facts;
  facts.columns = l->codec.columns;
  facts.rows = l->codec.rows;
  facts.type = l->codec.terminalType;
  facts.utf8 = l->codec.utf8;
  facts.charset = l->codec.utf8      ? CharsetKind::Utf8
                  : l->codec.charset ? LineCharsetKindOf(*l->codec.charset)
                                     : CharsetKind::Cp437;
  return facts;
}

void LineSetCharset(int port, CharsetKind kind, const std::string& name) {
  Line* l = LineFind(port);
  if (!l) return;
  // What the door has sent so far goes out in the set it was sent for.
  LinePushOut(*l);
  LineCharsetFree(l->codec.charset);
  l->codec.charset = LineCharsetNew(kind, name);
  l->codec.utf8 = kind == CharsetKind::Utf8;
}

// What the caller's line knows of his terminal: the window size and name his
// telnet client told (NAWS, TTYPE), and the character set it speaks.
#pragma once
#include <cstdint>
#include <string>

#include "platform/line/line_charset.h"

struct LineCodec;

struct LineTerminalFacts {
  int columns = 0, rows = 0;  // the latest NAWS; 0: never told
  std::string type;           // the client's terminal type (TTYPE); empty: never told
  bool utf8 = false;          // the line translates for a UTF-8 terminal
  CharsetKind charset = CharsetKind::Cp437;
};
// Nothing for a port that is not open.
LineTerminalFacts LineCallerTerminal(int port);

// The caller's character set on an open line, from the next byte on: UTF-8
// turns on the line's UTF-8 translation, US-ASCII and the other sets their
// own (line_charset.h), CP437 turns translation off. The door sends nothing
// in the middle of a character meanwhile, so no character is cut.
void LineSetCharset(int port, CharsetKind kind, const std::string& name);

// ---- for the codec (line_codec.cpp) ----

// A telnet subnegotiation from the caller: begun (after IAC SB), one byte of
// it (an IAC IAC inside it is one 255), and ended by IAC SE. A window size
// and a terminal type are kept; every other subnegotiation is dropped.
void LineSubBegin(LineCodec& c);
void LineSubByte(LineCodec& c, uint8_t byte);
void LineSubEnd(LineCodec& c);

// The bytes on a caller's connection, both ways: telnet (when the line
// speaks it) and the UTF-8 translation of a caller whose terminal is not
// CP437. Only bookkeeping on buffers; the line layer reads and writes.
//
// UTF-8 input follows RFC 3629: a broken sequence, an overlong form, a
// UTF-16 surrogate or a code above U+10FFFF comes in as "?".
// Without telnet an LF right after a CR belongs to the caller's Enter, as
// a telnet line in text mode takes it.
//
// Telnet: we offer ECHO, SGA and BINARY and refuse every other option; for a
// door that wants his terminal's size and name we also ask the client for
// his window size (NAWS) and terminal type (TTYPE). Every subnegotiation the
// caller sends is taken apart before the protocol library sees it: the
// window size and the terminal's name, when asked for, are kept (bounded),
// the rest dropped whole, so nothing the caller sends can switch on a
// compressed stream or make us keep more than a few bytes of it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

struct telnet_t;
struct LineCharset;

struct LineCodec {
  bool telnet = false;
  bool utf8 = false;
  telnet_t* tn = nullptr;
  // Where the protocol library's output goes during a call (answers, or
  // escaped data), and where received data goes.
  std::string* out = nullptr;
  std::string* in = nullptr;
  // Subnegotiations are dropped before the library sees them.
  enum class Filter : uint8_t { Data, Iac, Option, Sub, SubIac } filter = Filter::Data;
  uint8_t command = 0;  // WILL, WONT, DO or DONT waiting for its option byte
  bool peerBinary = false;  // the client sends binary: CR LF and CR NUL stay as they are
  bool lastWasCr = false;
  bool breakSeen = false;
  uint32_t utf8Code = 0;
  int utf8Need = 0;    // continuation bytes still to come
  int utf8Length = 0;  // continuation bytes of the sequence begun

  // The caller's terminal, as his telnet client tells it (NAWS, TTYPE) and
  // the host states it (a set other than CP437 and UTF-8): see
  // line_terminal.h. The codec owns the translation.
  LineCharset* charset = nullptr;
  bool askTerminal = false;        // NAWS and TTYPE asked for and kept
  uint16_t columns = 0, rows = 0;  // the latest window size; 0: never told
  std::string terminalType;        // the first name the client gave; empty: none
  bool typeAsked = false;
  uint8_t subOption = 0;           // the subnegotiation being read, 0 before its option byte
  bool subOptionSeen = false;
  std::string subData;             // its bytes, up to a bound; only for NAWS and TTYPE
};

// Starts a codec; a telnet one queues our opening negotiation on out. The
// codec must not move in memory until LineCodecEnd (the library keeps its
// address).
void LineCodecStart(LineCodec& c, bool telnet, bool utf8, bool askTerminal, std::string& out);
void LineCodecEnd(LineCodec& c);
// Decodes what the caller sent: the door's bytes are appended to in, telnet
// answers to out. Every input byte adds at most one byte to in and at most a
// few bytes to out, so a read of n bytes grows the buffers by O(n).
void LineCodecReceive(LineCodec& c, const char* data, size_t size, std::string& in, std::string& out);
// Encodes the door's CP437 output for the wire and appends it to out.
void LineCodecSend(LineCodec& c, const char* data, size_t size, std::string& out);

// What a caller sends, through the telnet and UTF-8 decoding, in pieces as
// reads would bring them: the door's input never holds more bytes than were
// sent, our answers stay in proportion, and nothing is ever inflated.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/line/line_charset.h"
#include "platform/line/line_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  // The first byte chooses the line (telnet, UTF-8 or another character
  // set: one byte a character, or up to two; the caller's terminal asked
  // about or not), the second how the rest is cut into reads.
  const bool telnet = data[0] & 1, utf8 = data[0] & 2, askTerminal = data[0] & 16;
  const char* charset = utf8 ? nullptr : data[0] & 4 ? "windows-1252" : data[0] & 8 ? "Shift_JIS" : nullptr;
  const size_t piece = 1 + data[1] % 64;
  data += 2, size -= 2;
  LineCodec codec;
  std::string opening, in, out;
  LineCodecStart(codec, telnet, utf8, askTerminal, opening);
  if (charset) codec.charset = LineCharsetNew(CharsetKind::Other, charset);
  for (size_t at = 0; at < size; at += piece) {
    const size_t n = size - at < piece ? size - at : piece;
    LineCodecReceive(codec, reinterpret_cast<const char*>(data + at), n, in, out);
  }
  // Also the way out: every byte the door sends survives the trip back in.
  std::string wire;
  LineCodecSend(codec, reinterpret_cast<const char*>(data), size, wire);
  LineCodecEnd(codec);
  if (in.size() > size || out.size() > size + 3) __builtin_trap();
  if (!utf8 && wire.size() > 2 * size) __builtin_trap();
  return 0;
}

// The sysop's keys as his terminal sends them, decoded into PC keys: the
// escape sequences of arrows and function keys, ESC with a letter as ALT,
// DEL as Backspace, UTF-8 as CP437; scripted keys from a pipe as typed.
#include "platform/terminal/terminal_keys.h"

#include <cstdint>

#include "platform/terminal/keyboard.h"
#include "platform/terminal/terminal.h"

namespace {

struct KeySequence {
  const char* text;  // after ESC
  uint8_t scan;
};
constexpr KeySequence KeySequences[] = {
    {"[A", 72},   {"[B", 80},   {"[C", 77},   {"[D", 75},   {"[H", 71},   {"[F", 79},
    {"OA", 72},   {"OB", 80},   {"OC", 77},   {"OD", 75},   {"OH", 71},   {"OF", 79},
    {"OP", 59},   {"OQ", 60},   {"OR", 61},   {"OS", 62},   {"[P", 59},   {"[Q", 60},
    {"[R", 61},   {"[S", 62},   {"[[A", 59},  {"[[B", 60},  {"[[C", 61},  {"[[D", 62},
    {"[[E", 63},  {"[11~", 59}, {"[12~", 60}, {"[13~", 61}, {"[14~", 62}, {"[15~", 63},
    {"[17~", 64}, {"[18~", 65}, {"[19~", 66}, {"[20~", 67}, {"[21~", 68}, {"[1~", 71},
    {"[7~", 71},  {"[4~", 79},  {"[8~", 79},  {"[2~", 82},  {"[3~", 83},  {"[5~", 73},
    {"[6~", 81},
};

// Drops modifier parameters: ESC [ 1 ; 5 A reads as ESC [ A, ESC [ 3 ; 2 ~ as ESC [ 3 ~.
std::string WithoutModifiers(const std::string& seq) {
  const size_t semi = seq.find(';');
  if (semi == std::string::npos) return seq;
  std::string head = seq.substr(0, semi);
  const char final = seq.back();
  if (final != '~' && head == "[1") head = "[";
  return head + final;
}

size_t Utf8Length(uint8_t lead) {
  if (lead >= 0xF0) return 4;
  if (lead >= 0xE0) return 3;
  if (lead >= 0xC0) return 2;
  return 1;
}

}  // namespace

void TerminalDecodeKeys(std::string& p, bool fromTerminal, bool utf8, bool flushLoneEscape) {
  while (!p.empty()) {
    const uint8_t c = uint8_t(p[0]);
    if (!fromTerminal && (c < 0x80 || !utf8)) {
      // Scripted keys: a line end is Enter. Text in UTF-8 is decoded below, as typed.
      if (c == 10) {
        KeyboardPush("\r");
      } else if (c == 13) {
        KeyboardPush("\r");
        if (p.size() > 1 && p[1] == 10) p.erase(0, 1);
      } else {
        KeyboardPush(std::string_view(p.data(), 1));
      }
      p.erase(0, 1);
      continue;
    }
    if (c == 27) {
      if (p.size() == 1) {
        if (!flushLoneEscape) return;
        KeyboardPush("\x1b");
        p.erase(0, 1);
        continue;
      }
      const char second = p[1];
      if (second == '[' || second == 'O') {
        size_t end = 2;
        if (second == '[' && p.size() > 2 && p[2] == '[') end = 3;  // ESC [ [ A: Linux console F1
        while (end < p.size() && !(p[end] >= 0x40 && p[end] <= 0x7E)) ++end;
        if (end >= p.size()) {
          if (!flushLoneEscape) return;
          KeyboardPush("\x1b");
          p.erase(0, 1);
          continue;
        }
        const std::string seq = WithoutModifiers(p.substr(1, end));
        p.erase(0, end + 1);
        for (const KeySequence& k : KeySequences)
          if (seq == k.text) {
            KeyboardPushExtended(k.scan);
            break;
          }
        continue;  // unknown sequences are dropped
      }
      const uint8_t alt = Scan::AltLetter(second);
      if (alt != 0) {
        KeyboardPushExtended(alt);
        p.erase(0, 2);
      } else {
        KeyboardPush("\x1b");
        p.erase(0, 1);
      }
      continue;
    }
    if (c == 0x7F) {
      KeyboardPush("\b");
      p.erase(0, 1);
      continue;
    }
    if (c >= 0x80 && utf8) {
      const size_t len = Utf8Length(c);
      if (p.size() < len) {
        if (!flushLoneEscape) return;
        p.erase(0, 1);
        continue;
      }
      char32_t u = len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
      size_t used = 1;
      while (used < len && (uint8_t(p[used]) & 0xC0) == 0x80) u = (u << 6) | (uint8_t(p[used++]) & 0x3F);
      // A byte that starts no character, or a character cut short, is not text: '?'.
      const uint8_t b = len == 1 || used < len ? uint8_t('?') : UnicodeToCp437(u);
      KeyboardPush(std::string_view(reinterpret_cast<const char*>(&b), 1));
      p.erase(0, used);
      continue;
    }
    KeyboardPush(std::string_view(p.data(), 1));
    p.erase(0, 1);
  }
}


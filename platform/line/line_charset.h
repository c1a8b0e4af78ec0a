// The caller's character set when his terminal speaks neither CP437 nor the
// line's UTF-8 translation: US-ASCII (the kit's stand-ins for CP437's
// graphics) or any set the system's iconv knows. The door's CP437 goes out
// translated character by character (a character the set lacks is "?"),
// and what the caller types comes back as CP437.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

enum class CharsetKind : uint8_t { Cp437, Utf8, Ascii, Other };

// What a character-set name (an IANA name, any letter case) stands for:
// CP437, UTF-8 and US-ASCII by their names and aliases; any other set only
// when the system's iconv knows it and it carries ASCII byte for byte (the
// door's escape sequences and line ends must reach the terminal as they
// are). False, with why in a few words, for a name that is none of these.
bool CharsetLookUp(std::string_view name, CharsetKind& kind, std::string& why);

// The translation both ways for Ascii and Other (there is none to make for
// Cp437 and Utf8: nullptr). Made when the set is chosen, kept by the line.
struct LineCharset;
LineCharset* LineCharsetNew(CharsetKind kind, const std::string& name);
void LineCharsetFree(LineCharset* charset);
CharsetKind LineCharsetKindOf(const LineCharset& charset);
// The door's CP437 bytes in the caller's set, appended to out.
void LineCharsetEncode(const LineCharset& charset, const char* data, size_t size, std::string& out);
// One byte from the caller; the CP437 character it completes (if any) is
// appended to in. A sequence the set does not know, or one cut short, is "?".
void LineCharsetDecode(LineCharset& charset, uint8_t byte, std::string& in);

// The PC text console, kept in memory: 80 columns by 25 rows (43 or 50 in the
// tall mode), each cell a CP437 byte and an attribute byte, a cursor, a text
// window and a current attribute. The cells are the text-mode video memory
// that screen save and restore copy. What reaches the sysop's real terminal
// is drawn from these cells (terminal.h).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

constexpr int ConsoleColumns = 80;
constexpr int ConsoleMaxRows = 50;

// Text modes, as the video BIOS numbers them.
constexpr int ModeColour80 = 3;
constexpr int ModeFont8x8 = 256;  // added to a mode: 43/50-line screen

struct TextConsole {
  uint8_t videoMemory[ConsoleMaxRows * ConsoleColumns * 2];  // char, attribute per cell
  int rows;                  // 25, or 50 in the tall mode
  int mode;                  // last mode set
  int cursorX, cursorY;      // absolute, 1-based
  int windowLeft, windowTop, windowRight, windowBottom;  // absolute, inclusive
  uint8_t textAttr;          // foreground bits 0-3, background 4-6, blink 7
  uint8_t cursorStart, cursorEnd;  // scan lines; start bit 5 (2000h) hides it
  bool adapterMono;          // answer the BIOS as a monochrome EGA would (tests)
};

extern TextConsole Console;

void ConsoleReset();
uint8_t& ConsoleCharAt(int x, int y);  // absolute, 1-based
uint8_t& ConsoleAttrAt(int x, int y);
std::string ConsoleRowText(int y);     // the 80 characters of a row, CP437

void ConsoleWriteChar(uint8_t c);      // BEL, BS, CR, LF, wrap and scroll in the window
void ConsoleWrite(std::string_view text);
void ConsoleWriteLn(std::string_view text = {});
void ConsoleClrScr();                  // the window, in the current attribute
void ConsoleClrEol();
void ConsoleGotoXY(int x, int y);      // window-relative; outside: ignored
int ConsoleWhereX();                   // window-relative
int ConsoleWhereY();
void ConsoleTextColor(int colour);     // above 15: low four bits and blink
void ConsoleTextBackground(int colour);
void ConsoleWindow(int left, int top, int right, int bottom);
void ConsoleTextMode(int mode);        // resets window and attribute, clears
int ConsoleLastMode();
// Line input with Backspace and Enter, echoed; the first 255 characters kept.
enum class LineInputEnd { Enter, InputEnded, Interrupted };
// Tells how the line ended: Enter, the end of the sysop's input, or Ctrl-C
// (the line then holds what was typed so far).
LineInputEnd ConsoleReadLineEnd(std::string& line);
// A setup's answer: false when the setup is to be broken off, by Ctrl-C (as
// in a DOS program's line input) or by the end of the sysop's input before
// anything more was typed; a last line without its Enter still counts.
bool ConsoleReadAnswer(std::string& line);
// The exit code of a setup broken off.
constexpr int ExitBrokenOff = 1;
// A line that cannot fail (the door's own logons): Ctrl-C is a control key
// like any other there and is ignored; input that has ended reads as what
// was typed, or empty.
std::string ConsoleReadLine();

// How console output also reaches a printer-like log (standard output that is
// a file or pipe): called for every character written, set by the terminal layer.
extern void (*ConsoleTeletype)(uint8_t c);

// What the text being written is, for the copy of the console kept where the
// sysop's screen is not drawn: the local copy of what the caller is sent, text
// for the sysop alone (the default), or a report (an error, why the line is
// not there, where the door waits for a caller), which is no secret and is
// shown wherever standard output goes.
enum class ConsoleText : uint8_t { SysopOnly, CallerCopy, Report };
extern ConsoleText ConsoleWriting;
// Marks what is written while it lives.
struct ConsoleWritingAs {
  ConsoleText saved;
  explicit ConsoleWritingAs(ConsoleText kind) : saved(ConsoleWriting) { ConsoleWriting = kind; }
  ~ConsoleWritingAs() { ConsoleWriting = saved; }
  ConsoleWritingAs(const ConsoleWritingAs&) = delete;
  ConsoleWritingAs& operator=(const ConsoleWritingAs&) = delete;
};

// The local ANSI interpreter and music player: the sysop's screen shows what
// the caller's ANSI terminal shows.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

struct MusicState {
  int octave = 4;
  double articulation = 7.0 / 8.0;  // fraction of a note's time that sounds
  double defaultLength = 1.0 / 4.0;  // fraction of a whole note
  double beat = 500.0;  // milliseconds per quarter note
};

constexpr size_t AnsiSequenceMax = 255;

// The interpreter's state; it lives for the whole run, so a sequence may be
// split across several AnsiWrite calls.
struct AnsiDriverState {
  bool collecting = false;
  bool escapeSeen = false;  // the previous character was ESC
  char sequence[AnsiSequenceMax] = {};  // what followed ESC, without the ESC
  size_t sequenceLength = 0;
  bool bold = false;
  bool blink = false;
  // Flags of the attribute sequence being executed, cleared at its end.
  bool resetSeen = false, attributeTouched = false, foregroundGiven = false, backgroundGiven = false;
  int currentForeground = 7;  // ANSI colour number 0 to 7; grey until a colour is chosen
  bool positionSaved = false;
  int savedColumn = 1, savedRow = 1;
  MusicState music;
};

extern AnsiDriverState AnsiDriver;

// ANSI colour number 0 to 7 to PC text colour.
constexpr uint8_t DimColourMap[8] = {0, 4, 2, 6, 1, 5, 3, 7};
constexpr uint8_t BrightColourMap[8] = {8, 12, 10, 14, 9, 13, 11, 15};

// The characters that end a sequence being collected (case matters).
constexpr bool AnsiIsTerminator(uint8_t c) {
  switch (c) {
    case 0x0E: case 'A': case 'B': case 'C': case 'D': case 'H': case 'J':
    case 'K': case 'f': case 'k': case 'm': case 's': case 'u':
      return true;
    default:
      return false;
  }
}

void AnsiInit();   // announces itself, music defaults, no sequence pending
void AnsiReset();  // the start-up state, without the announcement
// Interprets text on the local console. Text longer than 255 characters acts
// as its 255-character pieces written one after another.
void AnsiWrite(std::string_view text);
void AnsiExecute(std::string_view sequence);
void AnsiApplyAttribute(int number);

// ANSI music (ansi_music.cpp).
constexpr int NoteSemitone[7] = {9, 11, 0, 2, 4, 5, 7};  // A to G
constexpr int NoteEntries = 85;                          // entry 0 is silent
constexpr uint16_t NoteFrequency[NoteEntries] = {
    0,
    65,   69,   73,   78,   82,   87,   92,   98,   104,  110,  116,  123,
    131,  139,  147,  156,  165,  175,  185,  196,  208,  220,  233,  247,
    262,  278,  294,  312,  330,  350,  370,  392,  416,  440,  466,  494,
    524,  556,  588,  624,  660,  700,  740,  784,  832,  880,  932,  988,
    1048, 1112, 1176, 1248, 1320, 1400, 1480, 1568, 1664, 1760, 1864, 1976,
    2096, 2224, 2352, 2496, 2640, 2800, 2960, 3136, 3328, 3520, 3728, 3952,
    4192, 4448, 4704, 4992, 5280, 5600, 5920, 6272, 6656, 7040, 7456, 7904,
};
// The longest a single note or rest may hold the program: a whole note at
// tempo 1, the longest any one undotted note can ask for. A long run of dots
// would otherwise grow a note without bound.
constexpr double MaxNoteMs = 240000.0;

void AnsiPlayMusic(std::string_view music);
// The run of decimal digits at music[position], moving position past it;
// 0 when there are none. A run beyond 32767 counts as 32767.
int AnsiMusicNumber(std::string_view music, size_t& position);
void AnsiMusicDefaults();

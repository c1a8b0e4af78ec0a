// The local ANSI interpreter and music player: the sysop's screen shows what
// the caller's ANSI terminal shows.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

struct MusicState {
  int octave = 4;
  double articulation = 7.0 / 8.0;
  double defaultLength = 1.0 / 4.0;
  double beat = 500.0;  // milliseconds per quarter note
};

void AnsiInit();   // announces itself, music defaults, no sequence pending
void AnsiReset();  // the start-up state, without the announcement
void AnsiWrite(std::string_view text);
void AnsiExecute(std::string_view sequence);
void AnsiApplyAttribute(int number);
void AnsiPlayMusic(std::string_view music);
void AnsiMusicDefaults();

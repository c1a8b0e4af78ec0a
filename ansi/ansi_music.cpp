// ANSI music: the notes of a music sequence played on the PC speaker, in the
// style of BASIC's PLAY statement. The program does nothing else meanwhile.
#include <algorithm>

#include "ansi/ansi.h"
#include "platform/platform.h"

namespace {

constexpr int MaxOctave = 6;
constexpr int MusicNumberMax = 32767;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
char Upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

// A time in whole milliseconds, truncated. The small allowance keeps a time
// that is whole on paper from losing a millisecond to binary rounding.
uint32_t WholeMs(double ms) {
  if (!(ms > 0)) return 0;  // also catches a NaN
  return uint32_t(std::min(ms, MaxNoteMs) + 1e-6);
}

void Wait(uint32_t ms) {
  if (ms > 0 && Platform.delay) Platform.delay(ms);
}

void ToneOn(unsigned hertz) {
  if (Platform.speakerTone) Platform.speakerTone(hertz);
}

void ToneOff() {
  if (Platform.speakerOff) Platform.speakerOff();
}

// Sounds a tone (none when hertz is 0), then keeps silent; a rest has no
// sounding time.
void Play(unsigned hertz, double soundingMs, double silentMs) {
  if (hertz != 0) ToneOn(hertz);
  Wait(WholeMs(soundingMs));
  ToneOff();
  Wait(WholeMs(silentMs));
}

unsigned EntryFrequency(int entry) {
  return entry > 0 && entry < NoteEntries ? NoteFrequency[entry] : 0;
}

// The whole time of a note of the given length (fraction of a whole note).
double FullTime(double length) { return length * 4.0 * AnsiDriver.music.beat; }

}  // namespace

void AnsiMusicDefaults() { AnsiDriver.music = MusicState{}; }

int AnsiMusicNumber(std::string_view music, size_t& position) {
  // Saturating: a longer run would wrap to a negative number in 16 bits.
  int n = 0;
  while (position < music.size() && IsDigit(music[position])) {
    n = std::min(MusicNumberMax, n * 10 + (music[position] - '0'));
    ++position;
  }
  return n;
}

void AnsiPlayMusic(std::string_view s) {
  MusicState& m = AnsiDriver.music;
  // The character at s.size() reads as a space, the end mark.
  auto at = [&](size_t i) { return i < s.size() ? s[i] : ' '; };
  size_t i = 0;
  while (i < s.size()) {
    const char command = Upper(s[i++]);
    switch (command) {
      case 'A': case 'B': case 'C': case 'D': case 'E': case 'F': case 'G': {
        int entry = 12 * m.octave + NoteSemitone[command - 'A'];
        if (at(i) == '#' || at(i) == '+') {
          ++entry;
          ++i;
        } else if (at(i) == '-') {
          --entry;
          ++i;
        }
        // A length of 0 has no meaning: the note takes the default length.
        const int n = AnsiMusicNumber(s, i);
        const double full = FullTime(n >= 1 ? 1.0 / n : m.defaultLength);
        double sounding = full * m.articulation;
        while (at(i) == '.') {
          if (sounding < MaxNoteMs) sounding *= 1.5;
          ++i;
        }
        Play(EntryFrequency(entry), sounding, full * (1.0 - m.articulation));
        break;
      }
      case '<':
        if (m.octave > 0) --m.octave;
        break;
      case '>':
        if (m.octave < MaxOctave) ++m.octave;
        break;
      case 'L': {
        const int n = AnsiMusicNumber(s, i);
        if (n >= 1) m.defaultLength = 1.0 / n;
        break;
      }
      case 'M': {
        const char x = at(i++);  // compared as written
        if (x == 'N') m.articulation = 7.0 / 8.0;
        else if (x == 'L') m.articulation = 1.0;
        else if (x == 'S') m.articulation = 3.0 / 4.0;
        break;
      }
      case 'N': {
        const int n = AnsiMusicNumber(s, i);
        const double full = FullTime(m.defaultLength);
        if (n >= 1 && n < NoteEntries)
          Play(NoteFrequency[n], full * m.articulation, full * (1.0 - m.articulation));
        else if (n == 0)
          Play(0, 0, full * m.articulation);
        break;
      }
      case 'O': {
        const char d = at(i++);
        m.octave = d >= '0' && d <= '0' + MaxOctave ? d - '0' : 4;
        break;
      }
      case 'P': {
        const int n = std::clamp(AnsiMusicNumber(s, i), 1, 64);
        Play(0, 0, 4.0 / n * m.beat);
        break;
      }
      case 'T': {
        // T0 has no meaning: the tempo stays as it is.
        const int n = AnsiMusicNumber(s, i);
        if (n >= 1) m.beat = 60000.0 / n;
        break;
      }
      default:
        break;
    }
  }
  ToneOff();
}

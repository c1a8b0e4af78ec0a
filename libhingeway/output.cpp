// Output to the caller and the sysop's screen: the kit's DoorWrite and its
// colour, cursor and clearing calls, screen files, ANSI music and pauses.
// Each call watches the caller when it is done, as a key wait would.
#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "ansi/ansi.h"
#include "doorkit/door_io.h"
#include "doorkit/session.h"
#include "doorkit/show_file.h"
#include "libhingeway/internal.h"
#include "platform/platform.h"

namespace {

// DoorWrite takes 255 bytes at a time.
constexpr size_t WritePiece = 255;
// DoorWriteLn sends its text and the line end within 255 bytes.
constexpr size_t LinePiece = WritePiece - 2;
constexpr size_t MusicMax = 250;
constexpr int PauseMaxMs = 60000;
// The most of a piece of music the sysop's speaker plays.
constexpr uint32_t MusicMaxMs = 60000;
// The most a write may take: its count is the result.
constexpr size_t WriteMax = INT_MAX;
constexpr size_t LineMax = WriteMax - 2;  // and the line end

// The sysop's copy of a piece of music takes its time from this allowance,
// through HwSleep (the caller watched): whatever is left past it is not
// played. The kit's music player waits through Platform.delay.
uint32_t MusicLeftMs = 0;
void (*MusicSavedDelay)(uint32_t) = nullptr;

void MusicDelay(uint32_t ms) {
  ms = std::min(ms, MusicLeftMs);
  MusicLeftMs -= ms;
  HwSleep(ms, MusicSavedDelay);
}

void PlayOnSpeaker(const char* notes) {
  MusicLeftMs = MusicMaxMs;
  MusicSavedDelay = Platform.delay;
  Platform.delay = MusicDelay;
  struct Restore {
    ~Restore() {
      Platform.delay = MusicSavedDelay;
      // An end in the middle of a note leaves no tone sounding.
      if (Platform.speakerOff) Platform.speakerOff();
    }
  } restore;
  AnsiPlayMusic(notes);
}

}  // namespace

void HwWriteAll(std::string_view text) {
  while (!text.empty()) {
    const std::string_view piece = text.substr(0, WritePiece);
    DoorWrite(piece);
    text.remove_prefix(piece.size());
  }
}

bool HwFormat(std::string& text, const char* format, va_list arguments) {
  char buffer[HW_PRINTF_MAX + 1];
  const int length = std::vsnprintf(buffer, sizeof buffer, format, arguments);
  if (length < 0) return false;
  text.assign(buffer, std::min<size_t>(size_t(length), HW_PRINTF_MAX));
  return true;
}

extern "C" {

int hw_write_bytes(hw_session* s, const void* bytes, size_t size) {
  if (const int state = HwWriteState(s); state != HW_OK) return state;
  if ((!bytes && size > 0) || size > WriteMax) return HW_EINVAL;
  return HwWatched([&] {
    HwWriteAll(std::string_view(static_cast<const char*>(bytes), size));
    return int(size);
  });
}

int hw_write(hw_session* s, const char* text) {
  if (const int state = HwWriteState(s); state != HW_OK) return state;
  if (!text) return HW_EINVAL;
  return hw_write_bytes(s, text, strnlen(text, WriteMax + 1));
}

int hw_write_line(hw_session* s, const char* text) {
  if (const int state = HwWriteState(s); state != HW_OK) return state;
  std::string_view line = text ? std::string_view(text, strnlen(text, LineMax + 1)) : std::string_view();
  if (line.size() > LineMax) return HW_EINVAL;
  return HwWatched([&] {
    const size_t size = line.size();
    // All but the last piece as plain text, so the line end is never cut off.
    if (line.size() > LinePiece) {
      HwWriteAll(line.substr(0, line.size() - LinePiece));
      line.remove_prefix(line.size() - LinePiece);
    }
    DoorWriteLn(line);
    return int(size + 2);
  });
}

int hw_vprintf(hw_session* s, const char* format, va_list arguments) {
  if (const int state = HwWriteState(s); state != HW_OK) return state;
  if (!format) return HW_EINVAL;
  std::string text;
  if (!HwFormat(text, format, arguments)) return HW_EINVAL;
  return hw_write_bytes(s, text.data(), text.size());
}

int hw_printf(hw_session* s, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  const int result = hw_vprintf(s, format, arguments);
  va_end(arguments);
  return result;
}

int hw_color(hw_session* s, int foreground) {
  if (const int state = HwWriteState(s); state != HW_OK) return state;
  if (!(foreground >= 0 && foreground <= 15) && !(foreground >= 128 && foreground <= 143)) return HW_EINVAL;
  return HwWatched([&] {
    DoorTextColor(foreground);
    return int(HW_OK);
  });
}

int hw_background(hw_session* s, int background) {
  if (const int state = HwWriteState(s); state != HW_OK) return state;
  if (background < 0 || background > 15) return HW_EINVAL;
  return HwWatched([&] {
    DoorTextBackground(background);
    return int(HW_OK);
  });
}

// The cursor's codes are ANSI: for a caller without it, nothing moves on
// either screen, as with colours.
int hw_goto(hw_session* s, int column, int row) {
  if (const int state = HwWriteState(s); state != HW_OK) return state;
  if (column < 1 || column > 255 || row < 1 || row > 255) return HW_EINVAL;
  return HwWatched([&] {
    if (Session.AnsiEnabled) DoorGotoXY(column, row);
    return int(HW_OK);
  });
}

int hw_clear_screen(hw_session* s) {
  if (const int state = HwWriteState(s); state != HW_OK) return state;
  return HwWatched([&] {
    DoorClrScr();
    return int(HW_OK);
  });
}

int hw_clear_line(hw_session* s) {
  if (const int state = HwWriteState(s); state != HW_OK) return state;
  return HwWatched([&] {
    if (Session.AnsiEnabled) DoorClrEol();
    return int(HW_OK);
  });
}

int hw_show_file(hw_session* s, const char* name) {
  // The page prompt and Ctrl-S wait for keys: not in the exit hook.
  if (const int state = HwReadState(s); state != HW_OK) return state;
  if (!HwTextFits(name, 255) || !*name) return HW_EINVAL;
  return HwWatched([&] { return DoorShowFile(name) ? int(HW_OK) : int(HW_ENOENT); });
}

int hw_play_music(hw_session* s, const char* notes) {
  if (const int state = HwWriteState(s); state != HW_OK) return state;
  if (!HwTextFits(notes, MusicMax)) return HW_EINVAL;
  return HwWatched([&] {
    // The caller's terminal plays the sequence; the sysop's speaker plays
    // the notes themselves, whatever letters they use.
    if (Session.AnsiEnabled && !Session.LocalMode) SendRemote("\x1b[M" + std::string(notes) + "\x0e");
    PlayOnSpeaker(notes);
    return int(HW_OK);
  });
}

int hw_pause(hw_session* s, int milliseconds) {
  if (const int state = HwWriteState(s); state != HW_OK) return state;
  if (milliseconds < 0 || milliseconds > PauseMaxMs) return HW_EINVAL;
  return HwWatched([&] {
    // Output goes out first even for a pause of 0 (the platform's delay pushes it).
    if (milliseconds == 0) Platform.delay(0);
    HwSleep(uint32_t(milliseconds));
    return int(HW_OK);
  });
}

int hw_set_ansi(hw_session* s, int on) {
  if (const int state = HwWriteState(s); state != HW_OK) return state;
  Session.AnsiEnabled = on != 0;
  return HW_OK;
}

int hw_set_local_ansi(hw_session* s, int on) {
  if (const int state = HwWriteState(s); state != HW_OK) return state;
  Session.LocalAnsi = on != 0;
  return HW_OK;
}

int hw_set_page_prompt(hw_session* s, int on) {
  if (const int state = HwWriteState(s); state != HW_OK) return state;
  // In the exit hook the prompt stays off: it would wait for a key.
  if (s->phase == HwPhase::Open) Session.MorePrompt = on != 0;
  return HW_OK;
}

}  // extern "C"

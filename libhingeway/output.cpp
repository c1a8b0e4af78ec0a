// Output to the caller and the sysop's screen: the kit's DoorWrite and its
// colour, cursor and clearing calls, screen files and ANSI music.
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

// The count of bytes written, as an int.
int Written(size_t size) { return size > size_t(INT_MAX) ? INT_MAX : int(size); }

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
  if (!HwCanWrite(s)) return HW_ESTATE;
  if (!bytes && size > 0) return HW_EINVAL;
  return HwGuard([&] {
    HwWriteAll(std::string_view(static_cast<const char*>(bytes), size));
    return Written(size);
  });
}

int hw_write(hw_session* s, const char* text) {
  if (!text) return HW_EINVAL;
  return hw_write_bytes(s, text, std::strlen(text));
}

int hw_write_line(hw_session* s, const char* text) {
  if (!HwCanWrite(s)) return HW_ESTATE;
  std::string_view line = text ? std::string_view(text) : std::string_view();
  return HwGuard([&] {
    const size_t size = line.size();
    // All but the last piece as plain text, so the line end is never cut off.
    if (line.size() > LinePiece) {
      HwWriteAll(line.substr(0, line.size() - LinePiece));
      line.remove_prefix(line.size() - LinePiece);
    }
    DoorWriteLn(line);
    return Written(size + 2);
  });
}

int hw_vprintf(hw_session* s, const char* format, va_list arguments) {
  if (!HwCanWrite(s)) return HW_ESTATE;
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
  if (!HwCanWrite(s)) return HW_ESTATE;
  if (!(foreground >= 0 && foreground <= 15) && !(foreground >= 128 && foreground <= 143)) return HW_EINVAL;
  return HwGuard([&] {
    DoorTextColor(foreground);
    return int(HW_OK);
  });
}

int hw_background(hw_session* s, int background) {
  if (!HwCanWrite(s)) return HW_ESTATE;
  if (background < 0 || background > 15) return HW_EINVAL;
  return HwGuard([&] {
    DoorTextBackground(background);
    return int(HW_OK);
  });
}

int hw_goto(hw_session* s, int column, int row) {
  if (!HwCanWrite(s)) return HW_ESTATE;
  if (column < 1 || column > 255 || row < 1 || row > 255) return HW_EINVAL;
  return HwGuard([&] {
    DoorGotoXY(column, row);
    return int(HW_OK);
  });
}

int hw_clear_screen(hw_session* s) {
  if (!HwCanWrite(s)) return HW_ESTATE;
  return HwGuard([&] {
    DoorClrScr();
    return int(HW_OK);
  });
}

int hw_clear_line(hw_session* s) {
  if (!HwCanWrite(s)) return HW_ESTATE;
  return HwGuard([&] {
    DoorClrEol();
    return int(HW_OK);
  });
}

int hw_show_file(hw_session* s, const char* name) {
  // The page prompt and Ctrl-S wait for keys: not in the exit hook.
  if (!HwCanRead(s)) return HW_ESTATE;
  if (!HwTextFits(name, 255) || !*name) return HW_EINVAL;
  return HwGuard([&] { return DoorShowFile(name) ? int(HW_OK) : int(HW_ENOENT); });
}

int hw_play_music(hw_session* s, const char* notes) {
  if (!HwCanWrite(s)) return HW_ESTATE;
  if (!HwTextFits(notes, MusicMax)) return HW_EINVAL;
  return HwGuard([&] {
    // The caller's terminal plays the sequence; the sysop's speaker plays
    // the notes themselves, whatever letters they use.
    if (Session.AnsiEnabled && !Session.LocalMode) SendRemote("\x1b[M" + std::string(notes) + "\x0e");
    AnsiPlayMusic(notes);
    return int(HW_OK);
  });
}

int hw_pause(hw_session* s, int milliseconds) {
  if (!HwCanWrite(s)) return HW_ESTATE;
  if (milliseconds < 0 || milliseconds > PauseMaxMs) return HW_EINVAL;
  return HwGuard([&] {
    Platform.delay(uint32_t(milliseconds));
    return int(HW_OK);
  });
}

int hw_set_ansi(hw_session* s, int on) {
  if (!HwCanWrite(s)) return HW_ESTATE;
  Session.AnsiEnabled = on != 0;
  return HW_OK;
}

int hw_set_local_ansi(hw_session* s, int on) {
  if (!HwCanWrite(s)) return HW_ESTATE;
  Session.LocalAnsi = on != 0;
  return HW_OK;
}

int hw_set_page_prompt(hw_session* s, int on) {
  if (!HwCanWrite(s)) return HW_ESTATE;
  // In the exit hook the prompt stays off: it would wait for a key.
  if (s->phase == HwPhase::Open) Session.MorePrompt = on != 0;
  return HW_OK;
}

}  // extern "C"

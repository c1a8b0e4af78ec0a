/*
 * Asks the video BIOS which adapter is fitted and derives the character height, the cursor shape
 * and the segment of text memory from the answer. Saving and restoring the screen copy that memory
 * to and from one buffer, with the cursor position beside it, so a second save replaces the first.
 */
#include "doorkit/console_utils.h"

#include <cstring>

#include "platform/files/files.h"
#include "platform/pc/bios.h"
#include "platform/terminal/console.h"

namespace {
constexpr size_t SaveAreaSize = 4000;  // 80 x 25 cells, character and attribute
uint8_t* saveArea = nullptr;
int savedColumn = 1, savedRow = 1;
}  // namespace

void ConsoleUtilsInit() {
  if (!saveArea) saveArea = new uint8_t[SaveAreaSize];  // kept to the end of the run
  std::memset(saveArea, 0, SaveAreaSize);
  savedColumn = savedRow = 1;
}

VideoAdapter IdentifyAdapter() {
  Registers r;
  r.setAh(0x12);
  r.bx = 0x0010;
  BiosVideo(r);
  // BX comes back changed only from an EGA or later BIOS; its high byte is then 0 for colour, 1
  // for mono.
  if (r.bx != 0x0010) {
    Registers again;
    again.setAh(0x12);
    again.bx = 0x0010;
    BiosVideo(again);
    return (again.bx >> 8) == 0 ? VideoAdapter::EgaColour : VideoAdapter::EgaMono;
  }
  // Bits 4 and 5 of the equipment word give the starting video mode; 3 is monochrome text.
  switch ((BiosEquipmentWord() >> 4) & 3) {
    case 3: return VideoAdapter::Mono;
    default: return VideoAdapter::Colour;
  }
}

uint16_t CharHeight() {
  switch (IdentifyAdapter()) {
    case VideoAdapter::Colour: return 8;
    case VideoAdapter::Mono: return 14;
    default: {
      Registers r;
      r.ax = 0x1130;
      BiosVideo(r);
      return r.cx;
    }
  }
}

uint16_t VideoSegment() {
  const VideoAdapter a = IdentifyAdapter();
  return (a == VideoAdapter::Colour || a == VideoAdapter::EgaColour) ? 0xB800 : 0xB000;
}

void HideCursor() {
  Registers r;
  r.setAh(0x01);
  // Bit 5 of the start line switches the cursor off.
  r.cx = 0x2000;
  BiosVideo(r);
}

void ShowCursor() {
  const uint16_t height = CharHeight();
  Registers r;
  r.setAh(0x01);
  // The bottom two scan lines: a height of 8 gives 0x0607.
  r.cx = uint16_t(((height - 2) << 8) | (height - 1));
  BiosVideo(r);
}

void SaveScreen() {
  if (!saveArea) ConsoleUtilsInit();
  std::memcpy(saveArea, VideoMemory(VideoSegment()), SaveAreaSize);
  savedColumn = ConsoleWhereX();
  savedRow = ConsoleWhereY();
}

void RestoreScreen() {
  if (!saveArea) return;
  std::memcpy(VideoMemory(VideoSegment()), saveArea, SaveAreaSize);
  ConsoleGotoXY(savedColumn, savedRow);
}

// Only a to z change, so CP437 letters above 127 stay as they are.
std::string UpcaseText(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = char(c - 32);
  return out;
}

bool FileReadable(std::string_view fileName) { return FileCanRead(fileName); }

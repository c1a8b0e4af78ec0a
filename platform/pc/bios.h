// The video BIOS, as a VGA colour adapter answers it, over the in-memory
// console: function 01h (cursor type), 12h (EGA information), 1130h (font
// information), the equipment word, and text video memory at B800h/B000h.
#pragma once
#include <cstdint>

#include "platform/platform.h"

void BiosVideo(Registers& regs);  // interrupt 10h
uint16_t BiosEquipmentWord();
// Text video memory at a segment (B800h colour, B000h monochrome); the cells
// of the console either way, 2 bytes a cell.
uint8_t* VideoMemory(uint16_t segment);

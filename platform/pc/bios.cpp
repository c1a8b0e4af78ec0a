#include "platform/pc/bios.h"

#include "platform/terminal/console.h"

void BiosVideo(Registers& regs) {
  switch (regs.ah()) {
    case 0x01:  // set cursor type: CH start line (bit 5 hides), CL end line
      Console.cursorStart = uint8_t(regs.cx >> 8);
      Console.cursorEnd = uint8_t(regs.cx & 0xFF);
      break;
    case 0x12:  // alternate select; BL = 10h: EGA information
      if ((regs.bx & 0xFF) == 0x10) {
        // BH 0 colour / 1 mono, BL 3 = 256K of memory
        regs.bx = Console.adapterMono ? 0x0103 : 0x0003;
        regs.cx = 0x0009;  // feature bits and switches of a VGA
      }
      break;
    case 0x11:  // character generator; AL = 30h: font information
      if (regs.al() == 0x30) {
        regs.cx = Console.rows == 25 ? 16 : 8;  // bytes per character
        regs.dx = uint16_t(Console.rows - 1);   // last row
      }
      break;
    default:
      break;
  }
}

uint16_t BiosEquipmentWord() {
  // Bits 4-5: initial video mode, 10b = 80x25 colour, 11b = monochrome.
  return Console.adapterMono ? 0x0031 : 0x0021;
}

uint8_t* VideoMemory(uint16_t) { return Console.videoMemory; }

// Display adapter, cursor shape, whole-screen save and restore, upper-casing
// and the file test.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

enum class VideoAdapter : uint8_t { Mono = 0, Colour = 1, EgaMono = 2, EgaColour = 3 };

void ConsoleUtilsInit();  // reserves the screen save area
VideoAdapter IdentifyAdapter();
uint16_t CharHeight();
uint16_t VideoSegment();
void HideCursor();
void ShowCursor();
void SaveScreen();
void RestoreScreen();
std::string UpcaseText(std::string_view text);
bool FileReadable(std::string_view fileName);

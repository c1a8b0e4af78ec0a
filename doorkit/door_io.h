// Output to both channels (the caller's port and the local screen) and input
// from whichever side types first.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

void DoorWrite(std::string_view text);
void DoorWriteLn(std::string_view text = {});
void DoorTextColor(int colour);
void DoorTextBackground(int colour);
void DoorGotoXY(int column, int row);
void DoorClrScr();
void DoorClrEol();
void SetLocalFore(int colour);
void SetLocalBack(int colour);
void SendRemote(std::string_view text);
// Bytes for the caller that are no part of the program's screen (the idle
// warning drawn over it): sent, but not kept as what his screen shows.
void SendRemoteAside(std::string_view text);
bool PollRemote(uint8_t& byte);  // false when the caller sent nothing

// What the output does beyond writing, given it by the layers above that
// wait for keys and watch the caller (so that output needs neither): at a
// full page, when Session.MorePrompt is on, the More prompt's wait
// (door_input.h's ShowMorePrompt, which DoorStart gives it); after each
// piece of text, a library door's watch for a caller who has gone. Nothing
// where none is given.
struct DoorOutputCalls {
  void (*pageFull)() = nullptr;
  void (*afterText)() = nullptr;
};
extern DoorOutputCalls DoorOutputHooks;

// ANSI colour codes by PC colour; above 100: bold and the code + 100.
constexpr uint8_t ForeTable[16] = {30, 34, 32, 36, 31, 35, 33, 37, 130, 134, 132, 136, 131, 135, 133, 137};
constexpr uint8_t BackTable[8] = {40, 44, 42, 46, 41, 45, 43, 47};

// The formatted output channel: a 128-byte buffer handed, byte by byte, to
// DoorWrite whenever it fills and at the end of every write statement, so its
// text keeps its order with DoorWrite's.
struct DoorOutputChannel {
  char buffer[128];
  size_t length = 0;
  bool open = false;
};
extern DoorOutputChannel DoorOutput;
void BindDoorOutput();
void DoorOutputPut(std::string_view text);  // into the buffer, draining when full
void DoorOutputEndStatement();              // drains the buffer

namespace detail {
inline void OutputItem(std::string_view s) { DoorOutputPut(s); }
inline void OutputItem(const char* s) { DoorOutputPut(s); }
inline void OutputItem(const std::string& s) { DoorOutputPut(s); }
inline void OutputItem(char c) { DoorOutputPut(std::string_view(&c, 1)); }
template <typename T, typename = std::enable_if_t<std::is_integral_v<T>>>
void OutputItem(T n) {
  DoorOutputPut(std::to_string(n));
}
}  // namespace detail

// One write statement: DoorOutputWrite("You have ", n, " minutes").
template <typename... Items>
void DoorOutputWrite(const Items&... items) {
  (detail::OutputItem(items), ...);
  DoorOutputEndStatement();
}
template <typename... Items>
void DoorOutputWriteLn(const Items&... items) {
  (detail::OutputItem(items), ...);
  DoorOutputPut("\r\n");
  DoorOutputEndStatement();
}

// Until the interpreter lands, ANSI text reaches the local screen as plain text.
#include "ansi/ansi.h"

#include "platform/console.h"

void AnsiInit() { ConsoleWriteLn(" ANSI-BBS driver routines installed."); }
void AnsiReset() {}
void AnsiWrite(std::string_view text) { ConsoleWrite(text); }
void AnsiExecute(std::string_view) {}
void AnsiApplyAttribute(int) {}
void AnsiPlayMusic(std::string_view) {}
void AnsiMusicDefaults() {}

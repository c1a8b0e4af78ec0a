// The caller's terminal as the kit knows it: its size, its name and the
// character set he is sent. Tumblerock's own screens are drawn for 80 by 24
// whatever it is; the kit's page prompt and a library door go by it.
#pragma once
#include <string>

// The caller's screen: the latest window size his telnet client told, else
// what the drop file says, else 80 columns by 24 rows.
int DoorCallerColumns();
int DoorCallerRows();
// His rows only as far as they are stated exactly (his telnet client's
// window size, a BBSDEV.DRP); 0 when nothing states them: the older drop
// files' page length is his wish for pages, not his terminal's height.
// Looks at the line without taking anything in.
int DoorCallerRowsStated();
// His terminal's name: what his telnet client answered (TTYPE), else the
// CTerm version the host found ("CTerm 1.317"); empty when neither.
std::string DoorTerminalType();
// The two on their own: the client's answer (the first, kept), the host's CTerm.
std::string DoorTerminalTold();
std::string DoorTerminalStated();

// At start, once the caller's line is open and before anything is sent to
// him: the character set he is sent. UTF-8 when a setting says so (,utf8,
// HINGEWAY_UTF8=1) or the drop file does; else, with HINGEWAY_UTF8=auto or
// the line's ,auto, UTF-8 when his terminal answers that it speaks it
// (utf8_probe.h); else the set the drop file names, CP437 when it names
// none. Session.CallerUtf8 tells the outcome.
void DoorChooseCharset();

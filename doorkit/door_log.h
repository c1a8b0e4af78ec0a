// The door log: one line for each event of a run, appended to the file that
// the control file's LOGFILE line names:
//   2026-12-16 14:03:22 node 3 start: JANE PUBLIC, DOOR32.SYS in /bbs/node3/, ...
// Every node may append to the same log; each line goes out whole in one
// write. A log that cannot be written is said so once, on the sysop's screen
// only, and then left alone: it never stops or slows the door.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

#include "doorkit/session.h"
#include "platform/platform.h"

// Appends one event: the text after the node. Nothing when there is no log.
void DoorLog(std::string_view event);

// The longest line written, its line end included; longer events are cut.
// Room for the date, time and node before an event of 4096 characters, the
// most a door on the library formats in one call.
constexpr size_t DoorLogLineMax = 4096 + 64;
// Text as the log writes it, for people: UTF-8, CP437 translated and
// well-formed UTF-8 kept, control characters as '?'.
std::string DoorLogText(std::string_view text);
// A line as it is written: date, time, "node N" (or "local" for a side
// mode), the event in UTF-8 (CP437 translated, UTF-8 kept), control
// characters shown as '?'; a line over the limit shortened in its middle,
// never at its end; ending in LF.
std::string DoorLogLine(const TimeOfDay& when, std::string_view event);

// The drop file the session reads, where it was found, as the reader
// hands it to the log before reading it; or the logon that stands for one.
void DoorLogNoteDropFile(std::string pathFound);
std::string DoorLogDropFile();

// The session's first line: the caller, the drop file, the line and the
// minutes left. The program writes it once the session has started.
void DoorLogStart();

// Why the door ends, with what the end line says after the reason; the
// first reason given in a run stays.
void DoorLogEnd(DoorEndReason reason, std::string detail = {});
// The end line's text after "end: ": the kit's reason, else the process's
// note (a signal, a run-time error), else what the exit code says.
std::string DoorEndText();
// Installs the exit step that writes the end line, so every end of the run
// leaves exactly one. Called once per run, when the log becomes known.
void DoorLogInstallEnd();

// A side mode's log (maintenance, prize setup), the control file's LOGFILE
// as its reader found it (ControlFileLogPath); none when it is empty.
void DoorLogOpenLocal(std::string logFile);

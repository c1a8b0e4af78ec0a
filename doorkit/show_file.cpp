#include "doorkit/show_file.h"

#include <algorithm>
#include <string>

#include "comm/comm_port.h"
#include "doorkit/console_utils.h"
#include "doorkit/door_input.h"
#include "doorkit/door_io.h"
#include "doorkit/session.h"
#include "platform/files/files.h"
#include "platform/terminal/console.h"

namespace {

// Extensions tried for a name without one, indexed by graphics level; the
// search runs from the caller's level down to entry 0.
constexpr const char* ExtensionTable[5] = {"", "", ".ASC", ".ANS", ".MUS"};
constexpr int ExtensionEntries = 5;
constexpr int LinesPerPage = 23;
constexpr char PausePrompt[] = "Continue,Stop,Non-stop ? ";
constexpr int PromptErase = 26;  // BS bytes that take the caller's cursor back

constexpr uint8_t CtrlC = 3;
constexpr uint8_t CtrlK = 11;
constexpr uint8_t CtrlS = 19;

// MorePrompt and LocalAnsi as the caller of DoorShowFile had them.
struct SavedModes {
  bool morePrompt;
  bool localAnsi;
};

void Restore(const SavedModes& saved) {
  Session.MorePrompt = saved.morePrompt;
  Session.LocalAnsi = saved.localAnsi;
}

// The file to show, or an empty name when no candidate is readable. A file
// found as .ASC or .ANS is a whole screen: it is shown without pauses.
std::string ChooseFile(std::string_view name, bool& nonStop) {
  nonStop = false;
  if (name.find('.') != std::string_view::npos) return std::string(name);
  // A level past the table (a drop file can say so) searches from its top.
  for (int i = std::min<int>(Session.GraphicsLevel, ExtensionEntries - 1); i >= 0; --i) {
    std::string candidate = std::string(name) + ExtensionTable[i];
    if (FileReadable(candidate)) {
      nonStop = i == 2 || i == 3;
      return candidate;
    }
  }
  return {};
}

// Bytes of the file read and not yet written. They go out in one DoorWrite
// before anything else happens (a key is read, the pause prompt, the end), so
// both screens get the same bytes in the same order as written one by one,
// with one send and one carrier check per run instead of per byte.
struct PendingRun {
  char bytes[255];  // the most DoorWrite takes at once
  size_t size = 0;
};

void WriteRun(PendingRun& run) {
  if (run.size == 0) return;
  const size_t size = run.size;
  run.size = 0;
  DoorWrite(std::string_view(run.bytes, size));
}

void AddToRun(PendingRun& run, char byte) {
  run.bytes[run.size++] = byte;
  if (run.size == sizeof run.bytes) WriteRun(run);
}

// The next byte of the file, or -1 at its end or first Ctrl-Z. The run is
// written before another block is read, so a read error that ends the
// program finds everything before it shown.
int PeekNext(TextReader& reader, PendingRun& run) {
  if (reader.position >= reader.length) WriteRun(run);
  return TextPeek(reader);
}

// The pause prompt: "S" stops the display, "N" lets it run on without pauses.
void PauseForAnswer(bool& stop, bool& nonStop) {
  DoorWrite(PausePrompt);
  const uint8_t answer = DoorReadKey();
  for (int i = 0; i < PromptErase; ++i) DoorWrite("\b");
  ConsoleClrEol();
  if (answer == 'S' || answer == 's') stop = true;
  if (answer == 'N' || answer == 'n') nonStop = true;
}

}  // namespace

bool DoorShowFile(std::string_view fileName) {
  fileName = fileName.substr(0, 255);
  const SavedModes saved{Session.MorePrompt, Session.LocalAnsi};
  Session.MorePrompt = false;
  Session.LocalAnsi = true;

  bool nonStop = false;
  const std::string path = ChooseFile(fileName, nonStop);
  // The file is read in blocks; it is closed however we leave, also when the
  // key wait ends the program.
  struct OpenFile {
    TextReader reader;
    ~OpenFile() { TextClose(reader); }
  } file;
  TextReader& reader = file.reader;
  if (path.empty() || TextOpen(reader, path) != 0) {
    DoorWriteLn("File " + std::string(fileName) + " missing - please inform sysop");
    Restore(saved);
    return false;
  }

  bool stop = false;
  int lineCount = 1;
  int lastByte = 0;
  uint8_t lastKey = ' ';
  PendingRun run;
  // The file ends at its first Ctrl-Z: nothing after it is shown.
  while (!stop && PeekNext(reader, run) >= 0) {
    if (lastByte == 10) ++lineCount;
    if (lineCount == LinesPerPage + 1 && !nonStop) {
      lineCount = 1;
      WriteRun(run);
      PauseForAnswer(stop, nonStop);
    }
    lastByte = TextTake(reader);
    // Still a key check for every byte; what was read before the key is
    // written before the key is acted on.
    if (DoorKeyPressed()) {
      WriteRun(run);
      lastKey = DoorReadKey();
    }
    if (lastKey == CtrlS) {
      WriteRun(run);
      lastKey = DoorReadKey();  // any key resumes
    }
    if (lastKey == CtrlK || lastKey == CtrlC) {
      TextClose(reader);
      CommPurgeOutput();  // drop what is still queued for the caller
      DoorWriteLn();
      Restore(saved);
      return true;
    }
    if (!stop) AddToRun(run, char(lastByte));
  }
  WriteRun(run);
  TextClose(reader);
  Restore(saved);
  DoorTextColor(7);
  return true;
}

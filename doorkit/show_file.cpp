#include "doorkit/show_file.h"

#include <algorithm>
#include <string>

#include "comm/comm_port.h"
#include "doorkit/console_utils.h"
#include "doorkit/door_io.h"
#include "doorkit/session.h"
#include "platform/console.h"
#include "platform/files.h"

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

void DoorShowFile(std::string_view fileName) {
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
    return;
  }

  bool stop = false;
  int lineCount = 1;
  int lastByte = 0;
  uint8_t lastKey = ' ';
  // TextPeek ends the file at its first Ctrl-Z: nothing after it is shown.
  while (!stop && TextPeek(reader) >= 0) {
    if (lastByte == 10) ++lineCount;
    if (lineCount == LinesPerPage + 1 && !nonStop) {
      lineCount = 1;
      PauseForAnswer(stop, nonStop);
    }
    lastByte = TextTake(reader);
    if (DoorKeyPressed()) lastKey = DoorReadKey();
    if (lastKey == CtrlS) lastKey = DoorReadKey();  // any key resumes
    if (lastKey == CtrlK || lastKey == CtrlC) {
      TextClose(reader);
      CommPurgeOutput();  // drop what is still queued for the caller
      DoorWriteLn();
      Restore(saved);
      return;
    }
    if (!stop) {
      const char byte = char(lastByte);
      DoorWrite(std::string_view(&byte, 1));
    }
  }
  TextClose(reader);
  Restore(saved);
  DoorTextColor(7);
}

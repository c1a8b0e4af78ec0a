// The drop-file kinds and the dispatcher with its common post-processing.
#include "doorkit/drop_files.h"

#include "doorkit/console_utils.h"
#include "doorkit/control_file.h"
#include "doorkit/door_log.h"
#include "platform/files/files.h"
#include "platform/process/process.h"
#include "platform/terminal/console.h"

namespace {

struct DropKind {
  std::string_view name;      // BbsTypeName
  std::string_view dropFile;  // DropFileName; "x" stands for the node number
  // Null for the unassigned kind; ReadDropFile then calls nothing.
  void (*reader)();
};

// Indexed by BbsType's value.
constexpr DropKind DropKinds[] = {
    {"Maint", "n/a", MaintenanceLogon},
    {"Local", "n/a", LocalLogon},
    {"Sysop", "n/a", SysopLogon},
    {"QBBS", "DORINFOx.DEF", ReadDorinfoFile},
    {"PCBoard 12", "PCBOARD.SYS", ReadPcBoard12},
    {"WWIV", "CHAIN.TXT", ReadChainTxt},
    {"n/a", "", nullptr},
    {"RBBS 16+", "DORINFOx.DEF", ReadDorinfoFile},
    {"Phoenix", "INFO.BBS", ReadInfoBbs},
    {"Wildcat", "CALLINFO.BBS", ReadCallinfoBbs},
    {"PCBoard 14", "PCBOARD.SYS", ReadPcBoard14},
    {"DOORSYS", "DOOR.SYS", ReadDoorSys},
    {"Spitfire", "SFDOORS.DAT", ReadSfDoorsDat},
    {"2am-bbs", "JUMPER.DAT", ReadJumperDat},
    {"DOOR32", "DOOR32.SYS", ReadDoor32Sys},
    {"BBSDEV", "BBSDEV.DRP", ReadBbsdevDrp},
};

// A value past the table's end gets the NotAvailable row, with its empty file name and null
// reader, so no caller has to check the range. The rows must stay in the order of BbsType's
// values.
const DropKind& KindOf(BbsType kind) {
  const size_t index = size_t(kind);
  return index < std::size(DropKinds) ? DropKinds[index] : DropKinds[size_t(BbsType::NotAvailable)];
}

}  // namespace

std::string BbsTypeName(BbsType kind) { return std::string(KindOf(kind).name); }
std::string DropFileName(BbsType kind) { return std::string(KindOf(kind).dropFile); }

// Only a lower-case x is replaced, and by the whole number: node 12 turns DORINFOx.DEF into
// DORINFO12.DEF.
std::string NodeDropFileName() {
  std::string name;
  for (char c : KindOf(Session.BbsKind).dropFile)
    name += c == 'x' ? std::to_string(Session.NodeNumber) : std::string(1, c);
  return name;
}

std::string DropDirectory() {
  // DropPath set otherwise (not by /P) has no letters of its own to keep.
  const bool given = !Session.DropPathAsGiven.empty() && UpcaseText(Session.DropPathAsGiven) == Session.DropPath;
  return given ? Session.DropPathAsGiven : Session.DropPath;
}

namespace {
std::string Absolute(std::string path) {
  // An empty path becomes the current directory itself, without a slash at its end;
  // DropDirectoryRealPath adds that one afterwards.
  if (!path.starts_with('/')) path = FileCurrentDirectory() + (path.empty() ? "" : "/") + path;
  return path;
}
}  // namespace

std::string BbsdevDropPath() {
  const std::string named = EnvGet("BBSDEV_DRP");
  // The host's path is returned exactly as given, neither resolved as a DOS path nor rooted.
  if (!named.empty()) return named;
  return Absolute(ResolveDosPath(DropDirectory() + "BBSDEV.DRP"));
}

std::string DropFileRealPath() {
  if (LogonWithoutDropFile(Session.BbsKind)) return {};
  // BBSDEV.DRP may lie outside the drop-file directory, so its own lookup decides.
  if (Session.BbsKind == BbsType::Bbsdev) return BbsdevDropPath();
  return Absolute(ResolveDosPath(DropDirectory() + NodeDropFileName()));
}

std::string DropDirectoryRealPath() {
  // A logon started with a drop path still has a directory to show; only one without it gives an
  // empty result.
  if (LogonWithoutDropFile(Session.BbsKind) && Session.DropPath.empty()) return {};
  std::string path = Absolute(ResolveDosPath(DropDirectory()));
  if (!path.ends_with('/')) path += '/';
  return path;
}

bool LogonWithoutDropFile(BbsType kind) {
  return kind == BbsType::Maint || kind == BbsType::Local || kind == BbsType::Sysop;
}

void ReadDropFile() {
  // Where it is, for the door log's lines (a start-up error's among them).
  DoorLogNoteDropFile(DropFileRealPath());
  // PCBOARD.SYS of PCBoard 12 names no port; the control file's then serves the caller.
  const uint8_t controlPort = Session.PortNumber;
  // Cleared before the reader runs, so a kind whose reader sets neither ends with port 0 and speed
  // 0, not with values from the control file.
  Session.PortNumber = 0;
  Session.BaudRate = 0;
  if (void (*reader)() = KindOf(Session.BbsKind).reader) reader();
  // This has to follow the reader, which decides LocalMode; a local call keeps port 0.
  if (Session.BbsKind == BbsType::PcBoard12 && !Session.LocalMode) Session.PortNumber = controlPort;
  Session.UserFirstName = CutTo(UpcaseText(Session.UserFirstName), 30);
  Session.UserLastName = CutTo(UpcaseText(Session.UserLastName), 30);
  // Checked after the reader because that may set the node, as LocalLogon does from the command
  // line.
  if (Session.NodeNumber == 0) Session.NodeNumber = 1;
  // Derived here for every kind, so readers set GraphicsLevel alone: 3 turns ANSI on, 1 leaves it
  // off.
  Session.AnsiEnabled = Session.GraphicsLevel >= 3;
  // The cast loses nothing: it is reached only when MaxTime is below TimeLeft, itself an int16_t.
  if (Session.TimeLeft > int(Session.MaxTime)) Session.TimeLeft = int16_t(Session.MaxTime);
}

DropLines ReadDropLines(std::string_view fileName, std::string_view opening, std::string_view failure,
                        size_t count) {
  if (!opening.empty()) ConsoleWriteLn(opening);
  const std::string path = DropDirectory() + std::string(fileName);
  DropLines result;
  // One extra element lets line numbers serve as indexes. All start empty, which is what a line
  // past the file's end reads as.
  result.lines.resize(count + 1);
  TextReader reader;
  // A directory of that name opens on Linux, but no DOS program could read it.
  if (TextOpen(reader, path) != DosError::None || !FileFound(path)) {
    // Copied out before the reader is closed, so the message can still give the system's reason.
    const std::string trouble = reader.file.trouble;
    TextClose(reader);
    StartupError(trouble.empty() ? std::string(failure) : std::string(failure) + ": " + trouble);
  }
  // Closes the file on the way out of the function, however many lines were read.
  struct Closer {
    TextReader& r;
    ~Closer() { TextClose(r); }
  } closer{reader};
  for (size_t number = 1; number <= count; ++number)
    if (!TextReadLine(reader, result.lines[number])) break;
  return result;
}

// name must not view first or last, since both are cleared before it is read. A leading space
// leaves first empty: " Ann" gives only the last name Ann.
void SplitUserName(std::string_view name, bool fold, std::string& first, std::string& last) {
  first.clear();
  last.clear();
  const size_t space = name.find(' ');
  // Without a space, find gives npos and substr takes the whole name.
  first = name.substr(0, space);
  if (space != std::string_view::npos)
    for (char c : name.substr(space + 1))
      if (c != ' ') last += c;
  if (fold) {
    first = UpcaseText(first);
    last = UpcaseText(last);
  }
}

void SplitAtFirstSpace(std::string_view name, std::string& first, std::string& last) {
  const size_t space = name.find(' ');
  first = name.substr(0, space);
  // Only the one space is dropped; further spaces stay, so "Ann  Lee" with two gives " Lee".
  last = space == std::string_view::npos ? std::string() : std::string(name.substr(space + 1));
}

// The door kit's one session record: the caller and the connection, the
// site's settings, the program's name and the kit's run-time state.
#pragma once
#include <cstdint>
#include <string>

enum class BbsType : uint8_t {
  Maint = 0,
  Local = 1,
  Sysop = 2,
  Qbbs = 3,
  PcBoard12 = 4,
  Wwiv = 5,
  NotAvailable = 6,
  Rbbs16 = 7,
  Phoenix = 8,
  Wildcat = 9,
  PcBoard14 = 10,
  DoorSys = 11,
  Spitfire = 12,
  TwoAm = 13,
  Door32 = 14,
  Bbsdev = 15,
};

// What a host states of the caller's line (BBSDEV.DRP); legacy drop files
// state nothing.
enum class StatedComm : uint8_t {
  None,
  Local,   // the door runs on the host's local console: nobody on line
  Stdio,   // the caller is on standard input and output
  Handle,  // the caller is on an inherited descriptor (InheritedHandle)
};

// Why a door run ends, as the kit knows it; the door log's end line tells it.
// None: the program's own end, a signal or a run-time error (the process
// layer knows those).
enum class DoorEndReason : uint8_t {
  None,
  CarrierLost,
  TimeLimit,
  Inactivity,
  StartupError,
};

struct HotKeyEntry {
  void (*action)() = nullptr;
  bool hasLabel = false;
  std::string label;  // at most 255 characters
};

struct DoorSession {
  // Caller and connection: the drop file or a logon.
  std::string UserFirstName;  // 30
  std::string UserLastName;   // 30
  uint16_t AccessLevel = 0;
  int16_t TimeLeft = 0;
  uint8_t NodeNumber = 0;
  uint8_t GraphicsLevel = 0;
  bool AnsiEnabled = false;
  bool LocalMode = false;
  uint8_t PortNumber = 0;
  uint32_t BaudRate = 0;  // speeds above 65535 (57600, 115200) are held whole
  BbsType BbsKind = BbsType::Maint;
  std::string DropPath;  // 255, empty or ending in a backslash
  // The same in the letters /P gave it (DropPath is upper-cased): where the
  // drop file is looked for first, and how a path not found is named.
  std::string DropPathAsGiven;
  // A connection the host handed over (DOOR32.SYS): descriptor, or -1.
  int InheritedHandle = -1;
  uint8_t InheritedCommType = 0;
  // Why the caller's line could not be opened (the system's words); empty
  // when it was, or was never tried.
  std::string LineError;
  // The caller's record in the BBS's user file, as DOOR32.SYS or DOOR.SYS
  // gives it; -1 when the drop file gives none.
  int32_t UserRecordNumber = -1;
  // What the newer drop files (BBSDEV.DRP) add; 0 or empty where the drop
  // file says nothing. Texts are CP437 but the user key (the host's bytes).
  StatedComm HostComm = StatedComm::None;
  uint8_t HostDisplay = 0;        // an operator-side display beside the caller's line: 0 unstated, 1 yes, 2 no
  uint16_t CallerColumns = 0;     // the caller's screen as the drop file gives it
  uint16_t CallerRows = 0;
  std::string UserKey;            // 255: the host's unique, stable key for the user
  std::string UserAlias;          // 60: as given, letter case kept
  std::string UserRealName;       // 60
  std::string Language;           // 64: BCP 47
  std::string CtermVersion;       // 20: what the caller's terminal answered as CTerm
  std::string BbsSoftware;        // 70
  std::string CallerCharset;      // the set the host names (BBSDEV.DRP line 12); empty: CP437
  bool CallerUtf8 = false;        // the caller gets UTF-8 (decided at start)
  std::string CallerKeysHeld;     // keys he typed while his terminal was asked about UTF-8

  // Site settings: the control file.
  std::string SysopFirstName;  // 30
  std::string SysopLastName;   // 30
  std::string BbsName;         // 70
  uint16_t MaxTime = 0;
  bool QuietLocal = false;
  bool LocalColour = false;
  uint8_t StatusForeground = 0;
  uint8_t StatusBackground = 0;
  bool StatusLineOn = false;
  bool GraphicsOneIsColour = false;
  bool TallScreen = false;
  bool UseFossil = false;
  bool SoundBlasterPresent = false;
  uint16_t SoundBlasterIrq = 0;
  uint16_t SoundBlasterPort = 0;
  std::string UnknownKeyword;  // 80
  std::string UnknownValue;    // 80
  std::string UnknownRest;     // 80
  void (*UnknownKeywordHook)() = nullptr;
  // Additions to the control file, off unless set.
  std::string LogFile;             // LOGFILE: the door log's path (80); empty: no log
  uint16_t InactivitySeconds = 0;  // INACTIVITY: seconds without a key that end the door; 0: none

  // Set by the program using the kit.
  std::string ProgramName = "Your Door Name";  // 60
  bool KitBannerOff = false;  // a door on the library may leave out the kit's banner

  // Run-time state.
  uint16_t StartHour = 0, StartMinute = 0, StartSecond = 0;
  int16_t TimeAdjust = 0;
  uint8_t ScreenRows = 0;
  uint16_t SavedVideoMode = 0;
  bool LocalAnsi = false;
  bool MorePrompt = false;
  uint16_t LineCount = 0;
  uint8_t HeldKey = 0;
  bool LastKeyRemote = false;
  int16_t LocalFore = 0, LocalBack = 0;
  bool StatusRedraw = false;
  bool PortOpen = false;
  // The inactivity watch (INACTIVITY): the time spent waiting for a key
  // since the last key that counted, whether the caller has been warned in
  // that stretch, and whether the warning is on the screens now.
  uint64_t IdleMs = 0;
  uint64_t IdleByteAtMs = 0;  // when the wait gave out a caller's byte not yet known to be a key; 0: none
  bool IdleWarned = false;
  bool IdleWarningShown = false;
  HotKeyEntry HotKeyTable[26];

  // The door log (door_log.h).
  bool LogLocal = false;   // a side mode's run on the local console: its lines name no node
  bool LogFailed = false;  // the log could not be written; it is left alone for the rest of the run
  std::string LogDropFile;  // the drop file's path as found, handed over by its reader
  DoorEndReason EndReason = DoorEndReason::None;
  std::string EndDetail;   // what the end line says after the reason
};

extern DoorSession Session;

// As at program start: every field 0, false or empty, but ProgramName
// "Your Door Name".
void DoorSessionReset();

// Cuts a string to the length a field holds.
inline std::string CutTo(std::string_view text, size_t length) {
  return std::string(text.substr(0, length));
}

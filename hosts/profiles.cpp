/*
 * Holds what hingeway-host knows of each host as constant tables, with the functions that look
 * things up in them. The tables build on each other: shared lines of a drop file, a list of
 * changes by line number, a layout that joins the two with a name and a line end, and a profile
 * that points at its layouts. Nothing is filled here; fields in braces wait for HostFill and a
 * call's values. The lookups hand out pointers into these tables, which last as long as the
 * program.
 */
#include "hosts/profiles.h"

namespace {

// ---- the drop files' lines ----------------------------------------------
// MagickaBBS's files are the ones it wrote for node 1 (tests/hosts/fixtures
// hold them); the other hosts' legacy files share their layout and differ
// in the lines the hosts were seen or are documented to write otherwise.

constexpr const char* kDoorSysLines[] = {
    "COM1:", "38400", "8", "{node}", "38400", "Y", "N", "Y", "Y", "{name}",           // 1-10
    "Testville", "00-0000-0000", "00-0000-0000", "SECRET", "10", "23", "01-01-1971",  // 11-17
    "13440", "224", "GR", "25", "N", "", "", "", "1", "", "0", "0", "0", "99999",      // 18-31
    "01-01-1971", "", "", "sysop", "{login}", "none", "Y", "N", "Y", "7", "0",         // 32-42
    "01-01-1971", "00:00", "00:00", "32768", "0", "0", "0", "None.", "0", "0",        // 43-52
};

constexpr const char* kDorinfoLines[] = {
    "HostM BBS", "sysop", "", "COM1", "38400 BAUD,N,8,1", "0", "{first}", "{last}", "Testville", "1", "10", "224",
    "-1",
};

// BBSDEV.DRP: format, channel, its parameter, alias, user key, columns,
// rows, ANSI, RIP, CTerm, logoff, character set, language, software, board,
// sysop, access level, node, operator-side display.
constexpr const char* kBbsdevLines[] = {
    "1.0", "stdio", "", "{login}", "1", "{cols}", "{rows}", "Y", "N", "", "{logoff}", "IBM437", "en-US",
    "Hingeway Host 1.0", "Hingeway Test BBS", "Alder Finch", "20", "{node}", "N",
};

// MagickaBBS: the caller's socket named on DOOR32.SYS line 2.
constexpr const char* kMagickaDoor32[] = {
    "2", "{socket}", "38400", "Magicka 0.9", "1", "{name}", "{login}", "10", "224", "1", "{node}",
};

// Of the three files DOOR32.SYS alone carries {socket}. The last member of an entry is the text
// --list --verbose prints, so it has to be kept in step with the lines by hand. The change lists
// are empty because the shared lines are this host's own.
constexpr HostDropLayout kMagickaDrops[] = {
    {HostDropKind::Door32, "door32.sys", HostLineEnd::CrLf, kMagickaDoor32, {}, "comm type 2, handle {socket}"},
    {HostDropKind::DoorSys, "door.sys", HostLineEnd::CrLf, kDoorSysLines, {}, "COM1: (cannot name the socket)"},
    // Always dorinfo1.def, whatever the node.
    {HostDropKind::Dorinfo, "dorinfo1.def", HostLineEnd::CrLf, kDorinfoLines, {},
     "COM1 (cannot name the socket)"},
};

// ENiGMA½: fixed speeds and minutes, the user's login name on both of
// DORINFO's name lines.
constexpr const char* kEnigmaDoor32[] = {
    "2", "-1", "115200", "Enigma Test BBS", "1", "{name}", "{login}", "10", "546", "1", "{node}",
};
constexpr HostLineChange kEnigmaDoorSys[] = {
    {1, "COM1:"}, {2, "57600"}, {5, "57600"}, {18, "15360"}, {19, "256"}, {21, "{rows}"}, {26, "1"},
};
constexpr HostLineChange kEnigmaDorinfo[] = {
    {1, "Enigma Test BBS"}, {2, "Alder"}, {3, "Finch"}, {5, "57600"}, {7, "{login}"}, {8, "{login}"},
    {10, "2"}, {12, "546"},
};
// Since its change "write the drop file comm fields the door is actually
// given": a door on the caller's terminal is told it is local.
constexpr HostLineChange kEnigmaLocalDoor32[] = {{1, "0"}, {2, "0"}};
constexpr HostLineChange kEnigmaLocalDoorSys[] = {
    {1, "COM0:"}, {2, "57600"}, {5, "57600"}, {18, "15360"}, {19, "256"}, {21, "{rows}"}, {26, "1"},
};
constexpr HostLineChange kEnigmaLocalDorinfo[] = {
    {1, "Enigma Test BBS"}, {2, "Alder"}, {3, "Finch"}, {4, "0"}, {5, "57600"}, {7, "{login}"}, {8, "{login}"},
    {10, "2"}, {12, "546"},
};

// The DORINFO name follows the node: 9 gives DORINFO9.DEF, 10 gives DORINFO0.DEF and 11 gives
// DORINFOa.DEF. From node 37 on {dorinfo} has no value, so HostCheckCall refuses that kind, while
// DOOR32 and DOORSYS still work.
constexpr HostDropLayout kEnigmaDrops[] = {
    {HostDropKind::Door32, "door32.sys", HostLineEnd::CrLf, kEnigmaDoor32, {}, "comm type 2, handle -1"},
    {HostDropKind::DoorSys, "DOOR.SYS", HostLineEnd::CrLf, kDoorSysLines, kEnigmaDoorSys, "COM1:"},
    {HostDropKind::Dorinfo, "DORINFO{dorinfo}.DEF", HostLineEnd::CrLf, kDorinfoLines, kEnigmaDorinfo, "COM1"},
};
// File names and shared lines are those of kEnigmaDrops. A door tried with both sets therefore
// sees a difference in the connection lines alone.
constexpr HostDropLayout kEnigmaLocalDrops[] = {
    {HostDropKind::Door32, "door32.sys", HostLineEnd::CrLf, kEnigmaDoor32, kEnigmaLocalDoor32,
     "comm type 0, handle 0 (local)"},
    {HostDropKind::DoorSys, "DOOR.SYS", HostLineEnd::CrLf, kDoorSysLines, kEnigmaLocalDoorSys, "COM0: (local)"},
    {HostDropKind::Dorinfo, "DORINFO{dorinfo}.DEF", HostLineEnd::CrLf, kDorinfoLines, kEnigmaLocalDorinfo,
     "port 0 (local)"},
};

constexpr HostLineChange kEnigmaBbsdev[] = {
    {4, "{login}"}, {11, ""}, {14, "ENiGMA½ BBS"}, {15, "Enigma Test BBS"}, {17, "10"},
};
constexpr HostDropLayout kEnigmaBbsdevDrops[] = {
    {HostDropKind::Bbsdev, "BBSDEV.DRP", HostLineEnd::CrLf, kBbsdevLines, kEnigmaBbsdev, "stdio"},
};

// Synchronet 3.22a for a native door: LF line ends only.
constexpr const char* kSynchronetDoor32[] = {
    "2", "{socket}", "38400", "Synchronet BBS for Linux  Version 3.22a", "2", "{name}", "{name}", "50", "60",
    "1", "{node}",
};
constexpr HostLineChange kSynchronetStdioDoor32[] = {{1, "0"}, {2, "-1"}};
// The two Synchronet layouts are the ones with HostLineEnd::Lf; the rest of the tables use CR LF.
// A door that counts on the CR shows it with these profiles.
constexpr HostDropLayout kSynchronetSocketDrops[] = {
    {HostDropKind::Door32, "DOOR32.SYS", HostLineEnd::Lf, kSynchronetDoor32, {}, "comm type 2, handle {socket}"},
};
constexpr HostDropLayout kSynchronetStdioDrops[] = {
    {HostDropKind::Door32, "DOOR32.SYS", HostLineEnd::Lf, kSynchronetDoor32, kSynchronetStdioDoor32,
     "comm type 0, handle -1 (local)"},
};
// {root} and {dropdir} have no final slash, so the values add it: with /bbs as root, SBBSCTRL is
// /bbs/ctrl/. DAY begins with the blank that {day} puts there, " 05" on the fifth of a month.
constexpr HostVariable kSynchronetEnvironment[] = {
    {"SBBSNODE", "{dropdir}/"},
    {"SBBSNNUM", "{node}"},
    {"SBBSCTRL", "{root}/ctrl/"},
    {"SBBSDATA", "{root}/data/"},
    {"SBBSEXEC", "{root}/exec/"},
    {"DSZLOG", "{dropdir}/PROTOCOL.LOG"},
    {"DAY", "{day}"},
    {"WEEKDAY", "{weekday}"},
    {"MONTHNAME", "{monthname}"},
    {"MONTH", "{month}"},
    {"YEAR", "{year}"},
    {"TERM", "pc3"},
};

// A plain socket host: the handle named, nothing else.
constexpr const char* kPlainDoor32[] = {
    "2", "{socket}", "38400", "Hingeway Host 1.0", "1", "{name}", "{login}", "20", "60", "1", "{node}",
};
// The lines are used as they stand; kLocalDrops lays its changes over the same ones.
constexpr HostDropLayout kPlainSocketDrops[] = {
    {HostDropKind::Door32, "DOOR32.SYS", HostLineEnd::CrLf, kPlainDoor32, {}, "comm type 2, handle {socket}"},
};

constexpr HostDropLayout kBbsdevStdioDrops[] = {
    {HostDropKind::Bbsdev, "BBSDEV.DRP", HostLineEnd::CrLf, kBbsdevLines, {}, "stdio"},
};
constexpr HostLineChange kBbsdevSocket[] = {{2, "socket"}, {3, "{socket}"}, {19, "Y"}};
constexpr HostDropLayout kBbsdevSocketDrops[] = {
    {HostDropKind::Bbsdev, "BBSDEV.DRP", HostLineEnd::CrLf, kBbsdevLines, kBbsdevSocket,
     "socket {socket}, an operator-side display"},
};

// The sysop's own terminal: every kind says local.
constexpr HostLineChange kLocalDoor32[] = {{1, "0"}, {2, "0"}};
constexpr HostLineChange kLocalDoorSys[] = {{1, "COM0:"}, {35, "Alder Finch"}};
constexpr HostLineChange kLocalDorinfo[] = {
    {1, "Hingeway Test BBS"}, {2, "Alder"}, {3, "Finch"}, {4, "COM0"},
};
constexpr HostLineChange kLocalBbsdev[] = {{2, "local"}, {19, "Y"}};
// DOOR32 stands first because the usage text promises a profile's first kind when --drop is not
// given. DORINFO takes {node} as a plain number, so node 12 gives DORINFO12.DEF, where ENiGMA½'s
// naming gives DORINFOb.DEF.
constexpr HostDropLayout kLocalDrops[] = {
    {HostDropKind::Door32, "DOOR32.SYS", HostLineEnd::CrLf, kPlainDoor32, kLocalDoor32,
     "comm type 0, handle 0 (local)"},
    {HostDropKind::DoorSys, "DOOR.SYS", HostLineEnd::CrLf, kDoorSysLines, kLocalDoorSys, "COM0: (local)"},
    {HostDropKind::Dorinfo, "DORINFO{node}.DEF", HostLineEnd::CrLf, kDorinfoLines, kLocalDorinfo,
     "COM0 (local)"},
    {HostDropKind::Bbsdev, "BBSDEV.DRP", HostLineEnd::CrLf, kBbsdevLines, kLocalBbsdev, "local"},
};

// ---- the profiles -----------------------------------------------------------

using enum HostCaller;
using enum HostStream;

// The order here is the order --list prints. Initializers have to follow the order of
// HostProfile's members, and a member left out takes its default. Some members depend on each
// other: a caller of RelayAndSocket, Socket or LoopbackPair comes with a socketDescriptor, the
// number {socket} stands for in its drop files, and SystemNodeSocket puts that number on the
// command line too. A name of more than 20 characters would touch its summary in the list.
constexpr HostProfile kProfiles[] = {
    {.name = "enigma-stdio",
     .summary = "ENiGMA½ io: stdio, until mid-2026: DOOR32 2/-1, COM1",
     .host = "ENiGMA½, io: stdio (its default), releases until mid-2026",
     .nodeDirectory = "drop/node{node}",
     .drops = kEnigmaDrops,
     .removesDrops = true,
     .caller = CallersTerminal,
     .sessionLeader = true,
     .callerSize = true},
    {.name = "enigma-stdio-local",
     .summary = "ENiGMA½ io: stdio, since Sept. 2026: drop files say local",
     .host = "ENiGMA½, io: stdio (its default), since its change of September 2026",
     .nodeDirectory = "drop/node{node}",
     .drops = kEnigmaLocalDrops,
     .removesDrops = true,
     .caller = CallersTerminal,
     .sessionLeader = true,
     .callerSize = true},
    {.name = "enigma-socket",
     .summary = "ENiGMA½ io: socket: the door connects to {port}",
     .host = "ENiGMA½, io: socket",
     .nodeDirectory = "drop/node{node}",
     .drops = kEnigmaDrops,
     .removesDrops = true,
     .caller = TcpServer,
     .sessionLeader = true,
     .callerSize = true,
     .hangup = HostHangup::CloseRelay},
    {.name = "enigma-bbsdev-stdio",
     .summary = "ENiGMA½ io: stdio, dropFileType BBSDEV: BBSDEV.DRP stdio",
     .host = "ENiGMA½, io: stdio, dropFileType: BBSDEV",
     .nodeDirectory = "drop/node{node}",
     .drops = kEnigmaBbsdevDrops,
     .removesDrops = true,
     .caller = CallersTerminal,
     .sessionLeader = true,
     .callerSize = true},
    {.name = "magicka-stdio",
     .summary = "MagickaBBS Stdio = true: 24-row relay, socket 4 named too",
     .host = "MagickaBBS, Stdio = true",
     .nodeDirectory = "node{node}",
     .drops = kMagickaDrops,
     .writesEveryDrop = true,
     .caller = RelayAndSocket,
     .err = HostOwn,
     .socketDescriptor = 4,
     .relayRead = 256,
     .start = HostStart::SystemNodeSocket},
    {.name = "magicka-socket",
     .summary = "MagickaBBS Stdio = false: socket 4 beside its console",
     .host = "MagickaBBS, Stdio = false",
     .nodeDirectory = "node{node}",
     .drops = kMagickaDrops,
     .writesEveryDrop = true,
     .caller = Socket,
     .in = HostOwn,
     .out = HostOwn,
     .err = HostOwn,
     .socketDescriptor = 4,
     .start = HostStart::SystemNodeSocket,
     .hangup = HostHangup::Nothing},
    {.name = "door32-socket",
     .summary = "a plain socket host: DOOR32.SYS handle 3, stdio /dev/null",
     .host = "a plain socket host (a DOOR32.SYS handle, as Mystic's %H)",
     .nodeDirectory = "node{node}",
     .drops = kPlainSocketDrops,
     .caller = Socket,
     .in = DevNull,
     .out = DevNull,
     .err = HostOwn,
     .socketDescriptor = 3,
     .hangup = HostHangup::Nothing},
    {.name = "synchronet-socket",
     .summary = "Synchronet socket I/O: loopback pair (7), it does telnet",
     .host = "Synchronet 3.22a, a native door, I/O method socket",
     .nodeDirectory = "node{node}",
     .drops = kSynchronetSocketDrops,
     .caller = LoopbackPair,
     .in = DevNull,
     .out = DevNull,
     .err = LogPipe,
     .socketDescriptor = 7,
     .environment = kSynchronetEnvironment,
     .hangup = HostHangup::CloseRelay},
    {.name = "synchronet-stdio",
     .summary = "Synchronet standard I/O: cooked 80x24 pty, DOOR32 0/-1",
     .host = "Synchronet 3.22a, a native door, I/O method standard (its default)",
     .nodeDirectory = "node{node}",
     .drops = kSynchronetStdioDrops,
     .caller = CallersTerminal,
     .err = LogPipe,
     .sessionLeader = true,
     .termios = HostTermios::Cooked19200,
     .callerSize = true,
     .environment = kSynchronetEnvironment,
     .hangup = HostHangup::SignalSequence},
    {.name = "bbsdev-stdio",
     .summary = "BBSDEV.DRP stdio: the caller's pseudo-terminal",
     .host = "a host writing BBSDEV.DRP, the caller on standard input and output",
     .nodeDirectory = "node{node}",
     .drops = kBbsdevStdioDrops,
     .removesDrops = true,
     .caller = CallersTerminal,
     .sessionLeader = true,
     .callerSize = true,
     .minutes = 60},
    {.name = "bbsdev-socket",
     .summary = "BBSDEV.DRP socket 3, the sysop's terminal on stdio",
     .host = "a host writing BBSDEV.DRP, the caller's socket handed over, an operator-side display",
     .nodeDirectory = "node{node}",
     .drops = kBbsdevSocketDrops,
     .removesDrops = true,
     .caller = Socket,
     .in = HostOwn,
     .out = HostOwn,
     .err = HostOwn,
     .socketDescriptor = 3,
     .hangup = HostHangup::Nothing,
     .minutes = 60},
    {.name = "local",
     .summary = "the sysop's own terminal, drop files that say local",
     .host = "no host: the sysop tries the door at his own terminal",
     .nodeDirectory = "node{node}",
     .drops = kLocalDrops,
     .caller = Sysop,
     .in = HostOwn,
     .out = HostOwn,
     .err = HostOwn,
     .rows = 25,
     .minutes = 60},
};

// Indexed by HostDropKind's value, and HostParseDropKind turns an index back into a kind. The
// order has to be the enum's, and a new kind needs its name here, or HostDropKindName reads past
// the end.
constexpr const char* kDropKindNames[] = {"DOOR32", "DOORSYS", "DORINFO", "BBSDEV"};

}  // namespace

// A view of the table, not a copy, so the address of an element is the same in each call;
// HostListText relies on that to pick out one profile.
std::span<const HostProfile> HostProfiles() { return kProfiles; }

// The match is exact, case included. The pointer leads into the table and is not to be freed; null
// means no profile has the name.
const HostProfile* HostFindProfile(std::string_view name) {
  for (const HostProfile& p : kProfiles)
    if (name == p.name) return &p;
  return nullptr;
}

std::string_view HostDropKindName(HostDropKind kind) { return kDropKindNames[size_t(kind)]; }

// Exact as well: DOOR32 is found, door32 is not. On failure kind keeps the value it had.
bool HostParseDropKind(std::string_view name, HostDropKind& kind) {
  for (size_t i = 0; i < std::size(kDropKindNames); ++i) {
    if (name == kDropKindNames[i]) {
      kind = HostDropKind(i);
      return true;
    }
  }
  return false;
}

// Null when the profile does not write that kind, as for DOORSYS with door32-socket, so the result
// has to be tested before use.
const HostDropLayout* HostFindDrop(const HostProfile& profile, HostDropKind kind) {
  for (const HostDropLayout& d : profile.drops)
    if (d.kind == kind) return &d;
  return nullptr;
}

// Standard error is not looked at: a profile with the terminal on that stream alone would count as
// having none.
bool HostMakesTerminal(const HostProfile& profile) {
  return profile.in == HostStream::Terminal || profile.out == HostStream::Terminal;
}

// True where the host stands between caller and door and copies the bytes. Socket is left out
// because the door speaks to the caller directly, Sysop because nobody calls. A new HostCaller
// value counts as not relayed until it is added here.
bool HostRelays(const HostProfile& profile) {
  return profile.caller == CallersTerminal || profile.caller == TcpServer || profile.caller == RelayAndSocket ||
         profile.caller == LoopbackPair;
}

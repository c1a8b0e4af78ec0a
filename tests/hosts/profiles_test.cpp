// The profile table against what the hosts were measured or documented to
// do, each row one statement of shared/hosts: drop-file lines, names and
// line ends, descriptors, terminals, hang-ups.
#include "hosts/profiles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hosts/describe.h"
#include "hosts/drop_files.h"

namespace {

// The name must be one the table has, since the reference returned is to the profile found.
const HostProfile& Profile(const char* name) {
  const HostProfile* p = HostFindProfile(name);
  EXPECT_NE(p, nullptr) << name;
  return *p;
}

// Line n (from 1) of a profile's drop file for node 1, Jane Public, 80x24.
std::string Line(const char* profile, HostDropKind kind, int n) {
  const HostProfile& p = Profile(profile);
  // Node and name are left at their defaults, node 1 and Jane Public.
  HostCallValues v;
  v.socket = p.socketDescriptor;
  // Set to 24 for all profiles, also for local, whose own terminal has 25 rows.
  v.rows = 24;
  std::string text = HostDropFileText(*HostFindDrop(p, kind), v);
  // Taken from the layout, since Synchronet's files end their lines with LF alone and a search for
  // CR LF would find nothing in them.
  const std::string end = HostFindDrop(p, kind)->lineEnd == HostLineEnd::CrLf ? "\r\n" : "\n";
  for (int i = 1; i < n; ++i) text.erase(0, text.find(end) + end.size());
  return text.substr(0, text.find(end));
}

TEST(HostProfiles, TheHostsProfilesAreThere) {
  for (const char* name : {"enigma-stdio", "enigma-stdio-local", "enigma-socket", "enigma-bbsdev-stdio",
                           "magicka-stdio", "magicka-socket", "door32-socket", "bbsdev-stdio", "bbsdev-socket",
                           "local", "synchronet-socket", "synchronet-stdio"})
    EXPECT_NE(HostFindProfile(name), nullptr) << name;
  // A name has to match in full; the beginning shared by several profiles finds none of them.
  EXPECT_EQ(HostFindProfile("enigma"), nullptr);
  // The names above show that none is missing, and the count that none was added without being
  // listed here.
  EXPECT_EQ(HostProfiles().size(), 12u);
}

using enum HostDropKind;

// One statement about a drop file: the given line, counted from 1, holds exactly this value.
struct LineRow {
  const char* profile;
  HostDropKind kind;
  int line;
  const char* value;
};

constexpr LineRow kDescribedLines[] = {
    // ENiGMA½ until mid-2026: DOOR32 2/-1 whatever the mode, COM1:, COM1.
    {"enigma-stdio", Door32, 1, "2"}, {"enigma-stdio", Door32, 2, "-1"},
    {"enigma-socket", Door32, 1, "2"}, {"enigma-socket", Door32, 2, "-1"},
    {"enigma-stdio", DoorSys, 1, "COM1:"}, {"enigma-stdio", Dorinfo, 4, "COM1"},
    // Since September 2026, io: stdio says local; io: socket does not.
    {"enigma-stdio-local", Door32, 1, "0"}, {"enigma-stdio-local", Door32, 2, "0"},
    {"enigma-stdio-local", DoorSys, 1, "COM0:"}, {"enigma-stdio-local", Dorinfo, 4, "0"},
    {"enigma-socket", DoorSys, 1, "COM1:"}, {"enigma-socket", Dorinfo, 4, "COM1"},
    // ENiGMA½'s fixed values.
    {"enigma-stdio", DoorSys, 2, "57600"}, {"enigma-stdio", DoorSys, 5, "57600"},
    {"enigma-stdio", DoorSys, 19, "256"}, {"enigma-stdio", DoorSys, 18, "15360"},
    {"enigma-stdio", DoorSys, 21, "24"},  // the caller's rows
    {"enigma-stdio", DoorSys, 20, "GR"}, {"enigma-stdio", DoorSys, 26, "1"},
    {"enigma-stdio", Dorinfo, 5, "57600"}, {"enigma-stdio", Dorinfo, 10, "2"}, {"enigma-stdio", Dorinfo, 12, "546"},
    {"enigma-stdio", Door32, 3, "115200"}, {"enigma-stdio", Door32, 9, "546"}, {"enigma-stdio", Door32, 10, "1"},
    {"enigma-bbsdev-stdio", Bbsdev, 1, "1.0"}, {"enigma-bbsdev-stdio", Bbsdev, 2, "stdio"},
    {"enigma-bbsdev-stdio", Bbsdev, 3, ""}, {"enigma-bbsdev-stdio", Bbsdev, 12, "IBM437"},
    // MagickaBBS: the socket on DOOR32.SYS line 2 in both modes.
    {"magicka-stdio", Door32, 2, "4"}, {"magicka-socket", Door32, 2, "4"},
    // Synchronet 3.22a.
    {"synchronet-socket", Door32, 1, "2"}, {"synchronet-socket", Door32, 2, "7"},
    {"synchronet-socket", Door32, 3, "38400"},
    {"synchronet-socket", Door32, 4, "Synchronet BBS for Linux  Version 3.22a"},
    {"synchronet-stdio", Door32, 1, "0"}, {"synchronet-stdio", Door32, 2, "-1"},
    // The rest: what each profile stands for.
    {"door32-socket", Door32, 1, "2"}, {"door32-socket", Door32, 2, "3"},
    {"bbsdev-stdio", Bbsdev, 2, "stdio"}, {"bbsdev-stdio", Bbsdev, 19, "N"},
    {"bbsdev-socket", Bbsdev, 2, "socket"}, {"bbsdev-socket", Bbsdev, 3, "3"}, {"bbsdev-socket", Bbsdev, 19, "Y"},
    {"local", Door32, 1, "0"}, {"local", DoorSys, 1, "COM0:"}, {"local", Dorinfo, 4, "COM0"},
    {"local", Bbsdev, 2, "local"},
};

TEST(HostProfiles, DropFileLinesAsTheHostsWriteThem) {
  for (const LineRow& row : kDescribedLines)
    EXPECT_EQ(Line(row.profile, row.kind, row.line), row.value)
        << row.profile << " " << HostDropKindName(row.kind) << " line " << row.line;
  // ENiGMA½ puts the user's name on both of DORINFO's name lines.
  EXPECT_EQ(Line("enigma-stdio", Dorinfo, 7), Line("enigma-stdio", Dorinfo, 8));
}

TEST(HostProfiles, NamesLetterCaseLineEndsAndLineCounts) {
  const struct {
    const char* profile;
    HostDropKind kind;
    // The name as the layout stores it, before any field is filled, which is why ENiGMA's DORINFO
    // row still shows {dorinfo}.
    const char* name;
    HostLineEnd end;
    size_t lines;
  } rows[] = {
      {"enigma-stdio", Door32, "door32.sys", HostLineEnd::CrLf, 11},
      {"enigma-stdio", DoorSys, "DOOR.SYS", HostLineEnd::CrLf, 52},
      {"enigma-stdio", Dorinfo, "DORINFO{dorinfo}.DEF", HostLineEnd::CrLf, 13},
      {"enigma-bbsdev-stdio", Bbsdev, "BBSDEV.DRP", HostLineEnd::CrLf, 19},
      {"magicka-stdio", Door32, "door32.sys", HostLineEnd::CrLf, 11},
      {"magicka-stdio", DoorSys, "door.sys", HostLineEnd::CrLf, 52},
      {"magicka-stdio", Dorinfo, "dorinfo1.def", HostLineEnd::CrLf, 13},
      {"synchronet-socket", Door32, "DOOR32.SYS", HostLineEnd::Lf, 11},
      {"synchronet-stdio", Door32, "DOOR32.SYS", HostLineEnd::Lf, 11},
      {"bbsdev-socket", Bbsdev, "BBSDEV.DRP", HostLineEnd::CrLf, 19},
  };
  for (const auto& row : rows) {
    const HostDropLayout* d = HostFindDrop(Profile(row.profile), row.kind);
    // The layout is read through this pointer below, so a missing one ends the test.
    ASSERT_NE(d, nullptr) << row.profile;
    EXPECT_STREQ(d->name, row.name) << row.profile;
    EXPECT_EQ(d->lineEnd, row.end) << row.profile;
    // Doors find fields by line number, so a line too many or too few would shift those that
    // follow it.
    EXPECT_EQ(d->lines.size(), row.lines) << row.profile;
    // A change points at a line by number, and one past the end of the file would have no line to
    // act on.
    for (const HostLineChange& c : d->changes) EXPECT_LE(size_t(c.line), d->lines.size()) << row.profile;
  }
  // Synchronet's drop files are only DOOR32.SYS here: its others were not measured.
  EXPECT_EQ(HostFindDrop(Profile("synchronet-stdio"), DoorSys), nullptr);
}

TEST(HostProfiles, WhereEachHostPutsTheNodeAndWhetherItRemovesTheFiles) {
  // The directory is a pattern relative to the host's root, with the node still to be filled in.
  // The two flags are independent: magicka writes all its files and leaves them, ENiGMA writes one
  // and removes it, and synchronet-socket writes one and leaves it.
  const struct {
    const char* profile;
    const char* directory;
    bool removes;
    bool every;
  } rows[] = {
      {"enigma-stdio", "drop/node{node}", true, false},   {"enigma-socket", "drop/node{node}", true, false},
      {"magicka-stdio", "node{node}", false, true},       {"magicka-socket", "node{node}", false, true},
      {"synchronet-socket", "node{node}", false, false},  {"bbsdev-stdio", "node{node}", true, false},
  };
  for (const auto& row : rows) {
    const HostProfile& p = Profile(row.profile);
    EXPECT_STREQ(p.nodeDirectory, row.directory) << row.profile;
    EXPECT_EQ(p.removesDrops, row.removes) << row.profile;
    EXPECT_EQ(p.writesEveryDrop, row.every) << row.profile;
  }
}

TEST(HostProfiles, DescriptorsTerminalsAndHangUps) {
  using enum HostStream;
  // The three streams are what the door finds as descriptors 0, 1 and 2. The socket is the
  // descriptor number the door inherits, with -1 where it gets none. A terminal does not by itself
  // make the door a session leader: magicka-stdio has one on input and output and is no leader.
  // SystemNodeSocket stands for a start through the shell, with node and socket put after the
  // command.
  const struct {
    const char* profile;
    HostCaller caller;
    HostStream in, out, err;
    int socket;
    bool leader;
    HostTermios termios;
    int columns, rows;
    HostHangup hangup;
    HostStart start;
  } rows[] = {
      {"enigma-stdio", HostCaller::CallersTerminal, Terminal, Terminal, Terminal, -1, true, HostTermios::Linux, 80,
       24, HostHangup::CloseTerminal, HostStart::Exec},
      {"enigma-socket", HostCaller::TcpServer, Terminal, Terminal, Terminal, -1, true, HostTermios::Linux, 80, 24,
       HostHangup::CloseRelay, HostStart::Exec},
      {"magicka-stdio", HostCaller::RelayAndSocket, Terminal, Terminal, HostOwn, 4, false, HostTermios::Linux, 80,
       24, HostHangup::CloseTerminal, HostStart::SystemNodeSocket},
      {"magicka-socket", HostCaller::Socket, HostOwn, HostOwn, HostOwn, 4, false, HostTermios::Linux, 80, 24,
       HostHangup::Nothing, HostStart::SystemNodeSocket},
      {"door32-socket", HostCaller::Socket, DevNull, DevNull, HostOwn, 3, false, HostTermios::Linux, 80, 24,
       HostHangup::Nothing, HostStart::Exec},
      {"synchronet-socket", HostCaller::LoopbackPair, DevNull, DevNull, LogPipe, 7, false, HostTermios::Linux, 80,
       24, HostHangup::CloseRelay, HostStart::Exec},
      {"synchronet-stdio", HostCaller::CallersTerminal, Terminal, Terminal, LogPipe, -1, true,
       HostTermios::Cooked19200, 80, 24, HostHangup::SignalSequence, HostStart::Exec},
      {"bbsdev-socket", HostCaller::Socket, HostOwn, HostOwn, HostOwn, 3, false, HostTermios::Linux, 80, 24,
       HostHangup::Nothing, HostStart::Exec},
      {"local", HostCaller::Sysop, HostOwn, HostOwn, HostOwn, -1, false, HostTermios::Linux, 80, 25,
       HostHangup::CloseTerminal, HostStart::Exec},
  };
  for (const auto& row : rows) {
    // Names the profile in each failure, as the checks below give only the two values that differ.
    SCOPED_TRACE(row.profile);
    const HostProfile& p = Profile(row.profile);
    EXPECT_EQ(p.caller, row.caller);
    EXPECT_EQ(p.in, row.in);
    EXPECT_EQ(p.out, row.out);
    EXPECT_EQ(p.err, row.err);
    EXPECT_EQ(p.socketDescriptor, row.socket);
    EXPECT_EQ(p.sessionLeader, row.leader);
    EXPECT_EQ(p.termios, row.termios);
    EXPECT_EQ(p.columns, row.columns);
    EXPECT_EQ(p.rows, row.rows);
    EXPECT_EQ(p.hangup, row.hangup);
    EXPECT_EQ(p.start, row.start);
  }
  // MagickaBBS reads the caller 256 bytes at a time.
  EXPECT_EQ(Profile("magicka-stdio").relayRead, 256);
}

TEST(HostProfiles, WhichHostsRelayAndWhichMakeATerminal) {
  for (const HostProfile& p : HostProfiles()) {
    SCOPED_TRACE(p.name);
    const bool ownSocket = p.caller == HostCaller::Socket;
    // A host relays unless the door holds the caller's own socket or the sysop sits at the
    // terminal. magicka-stdio passes the socket too, but its caller kind is RelayAndSocket, so it
    // still counts as relaying.
    EXPECT_EQ(HostRelays(p), !ownSocket && p.caller != HostCaller::Sysop);
    // A profile naming the socket in its drop files has one to name.
    for (const HostDropLayout& d : p.drops) {
      // Only the socket is taken from the profile. If a layout named {socket} while the profile
      // had -1, the check would fail and print why.
      HostCallValues v;
      v.socket = p.socketDescriptor;
      std::string error;
      EXPECT_TRUE(HostCheckCall(p, d.kind, v, error)) << error;
    }
  }
  // magicka-stdio gives the door a terminal on input and output, whereas magicka-socket leaves it
  // the host's own streams and synchronet-socket gives it /dev/null.
  EXPECT_TRUE(HostMakesTerminal(Profile("magicka-stdio")));
  EXPECT_FALSE(HostMakesTerminal(Profile("magicka-socket")));
  EXPECT_FALSE(HostMakesTerminal(Profile("synchronet-socket")));
}

TEST(HostProfiles, DropKindNamesBothWays) {
  // Each kind's name, parsed again, must lead back to the same kind, so the two functions have to
  // be changed together.
  for (HostDropKind kind : {Door32, DoorSys, Dorinfo, Bbsdev}) {
    HostDropKind parsed = Door32;
    EXPECT_TRUE(HostParseDropKind(HostDropKindName(kind), parsed));
    EXPECT_EQ(parsed, kind);
  }
  HostDropKind parsed;
  // Letter case counts: DOOR32 is a kind but door32 is not.
  EXPECT_FALSE(HostParseDropKind("door32", parsed));
  EXPECT_FALSE(HostParseDropKind("CHAIN", parsed));
}

// Columns as a terminal shows them: a UTF-8 character is one.
size_t Columns(const std::string& line) {
  size_t columns = 0;
  // Counts the bytes that begin a character. Continuation bytes have 10 as their top bits, so
  // masking with 0xC0 leaves 0x80 and they add nothing: the ½ in ENiGMA½ is the bytes C2 BD, of
  // which only C2 counts.
  for (unsigned char c : line) columns += (c & 0xC0) != 0x80;
  return columns;
}

TEST(HostProfiles, ListShowsOneProfileALineWithin80Columns) {
  // The first argument asks for the long form, and a null profile means all of them.
  const std::string list = HostListText(false, nullptr);
  // Holds the start of the line being looked at. The loop expects the lines in the order of the
  // profile table.
  size_t at = 0, count = 0;
  for (const HostProfile& p : HostProfiles()) {
    const size_t end = list.find('\n', at);
    const std::string line = list.substr(at, end - at);
    // The blank after the name matters: without it the line of enigma-stdio-local would also pass
    // for enigma-stdio.
    EXPECT_TRUE(line.starts_with(std::string(p.name) + " ")) << line;
    EXPECT_NE(line.find(p.summary), std::string::npos) << line;
    // Counted in columns and not bytes, because a summary may hold characters of more than one
    // byte.
    EXPECT_LE(Columns(line), 80u) << line;
    at = end + 1;
    ++count;
  }
  // After the last profile the position must be the end of the text, so the list has no heading,
  // no closing line and no missing newline.
  EXPECT_EQ(at, list.size());
  EXPECT_EQ(HostListText(false, &Profile("local")),
            "local                the sysop's own terminal, drop files that say local\n");
}

TEST(HostProfiles, VerboseListSaysWhatDiffers) {
  // Phrases that must appear somewhere in the profile's description, in whatever order. They are
  // plain text as printed, with fields such as {dropdir} left unfilled.
  const struct {
    const char* profile;
    std::vector<const char*> says;
  } rows[] = {
      {"synchronet-socket",
       {"7: one end of a loopback TCP pair", "0, 1: /dev/null", "2: a pipe whose lines the host logs",
        "DOOR32.SYS (11 lines, LF only): comm type 2, handle 7", "SBBSNODE={dropdir}/", "TERM=pc3",
        "0xFF from the door doubled", "no other descriptor"}},
      {"synchronet-stdio", {"SIGHUP to the door, 5 s, SIGTERM, 5 s, SIGKILL", "cooked", "19200 bps"}},
      {"magicka-stdio",
       {"/bin/sh -c \"COMMAND ARG... NODE 4\"", "4: the caller's socket", "256 bytes at a time",
        "2: the host's own", "written whichever the door reads"}},
      {"enigma-stdio-local", {"comm type 0, handle 0 (local)", "COM0: (local)", "ROOT/drop/node{node}/"}},
      {"bbsdev-stdio", {"BBSDEV_DRP={dropfile}"}},
  };
  for (const auto& row : rows) {
    // Read as one paragraph: a folded line is the same text.
    std::string text;
    // Drops a blank that follows another blank or a newline, which removes the indent of a folded
    // line. The newlines must survive this pass, since they are what marks the indent after them.
    for (char c : HostDescribeProfile(Profile(row.profile)))
      if (!(c == ' ' && !text.empty() && (text.back() == ' ' || text.back() == '\n'))) text += c;
    // Now each newline becomes one blank, so a phrase folded after a word and indented on the next
    // line reads with a single blank between its words, and the searches below can match it.
    for (char& c : text) c = c == '\n' ? ' ' : c;
    for (const char* s : row.says)
      EXPECT_NE(text.find(s), std::string::npos) << row.profile << ": " << s << "\n" << text;
  }
  // In the long form a profile's name is followed by a colon and a blank, so a name that begins a
  // longer one is not found in the longer one's place.
  const std::string all = HostListText(true, nullptr);
  for (const HostProfile& p : HostProfiles()) EXPECT_NE(all.find(std::string(p.name) + ": "), std::string::npos);
}

}  // namespace

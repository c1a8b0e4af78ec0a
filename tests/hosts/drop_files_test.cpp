// Each profile's drop files, byte for byte: MagickaBBS's as it wrote them
// (fixtures/magicka), the others written from what the hosts were seen or
// are documented to write (fixtures/<profile>). Then the names that depend
// on the node, the environment, the fields.
#include "hosts/drop_files.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>
#include <string>

namespace {

constexpr int64_t kCallStart = 1797447600;  // 2026-12-16 19:00:00 UTC

// Read in binary so that CR LF and bare LF reach the comparison as they are on disk. A missing
// fixture is reported by its path and reads as empty.
std::string Fixture(const std::string& path) {
  std::ifstream in(std::string(HOST_FIXTURES) + "/" + path, std::ios::binary);
  EXPECT_TRUE(in.good()) << path;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Node 1, Jane Public, the profile's own terminal and descriptor.
HostCallValues Values(const HostProfile& p, int node = 1, const char* name = "Jane Public") {
  HostCallValues v;
  v.node = node;
  v.name = name;
  v.columns = p.columns;
  v.rows = p.rows;
  v.socket = p.socketDescriptor;
  v.root = "/srv/bbs";
  v.minutes = p.minutes;
  v.startSeconds = kCallStart;
  // The last number is the weekday, where 3 is Wednesday and 2 is Tuesday.
  v.date = HostLocalDate{2026, 12, 16, 3};
  // Set last, as the directory is worked out from the root and node already in v: node 1 of
  // enigma-stdio gives /srv/bbs/drop/node1.
  v.dropDirectory = HostNodeDirectory(p, v);
  return v;
}

// The name must be one the table has, since the reference returned is to the profile found.
const HostProfile& Profile(const char* name) {
  const HostProfile* p = HostFindProfile(name);
  EXPECT_NE(p, nullptr) << name;
  return *p;
}

// One drop file a profile can write, and the fixture that holds its expected bytes.
struct FileRow {
  const char* profile;
  HostDropKind kind;
  const char* fixture;  // its base name is the name the host gives the file
};

// Profiles whose files do not differ share a fixture: both magicka profiles use one set, and
// enigma-socket uses that of enigma-stdio. A new profile, or a new drop file for an old one, needs
// a row here, which the test after the next one enforces.
constexpr FileRow kFiles[] = {
    {"magicka-stdio", HostDropKind::Door32, "magicka/door32.sys"},
    {"magicka-stdio", HostDropKind::DoorSys, "magicka/door.sys"},
    {"magicka-stdio", HostDropKind::Dorinfo, "magicka/dorinfo1.def"},
    {"magicka-socket", HostDropKind::Door32, "magicka/door32.sys"},
    {"magicka-socket", HostDropKind::DoorSys, "magicka/door.sys"},
    {"magicka-socket", HostDropKind::Dorinfo, "magicka/dorinfo1.def"},
    {"enigma-stdio", HostDropKind::Door32, "enigma-stdio/door32.sys"},
    {"enigma-stdio", HostDropKind::DoorSys, "enigma-stdio/DOOR.SYS"},
    {"enigma-stdio", HostDropKind::Dorinfo, "enigma-stdio/DORINFO1.DEF"},
    {"enigma-socket", HostDropKind::Door32, "enigma-stdio/door32.sys"},
    {"enigma-socket", HostDropKind::DoorSys, "enigma-stdio/DOOR.SYS"},
    {"enigma-socket", HostDropKind::Dorinfo, "enigma-stdio/DORINFO1.DEF"},
    {"enigma-stdio-local", HostDropKind::Door32, "enigma-stdio-local/door32.sys"},
    {"enigma-stdio-local", HostDropKind::DoorSys, "enigma-stdio-local/DOOR.SYS"},
    {"enigma-stdio-local", HostDropKind::Dorinfo, "enigma-stdio-local/DORINFO1.DEF"},
    {"enigma-bbsdev-stdio", HostDropKind::Bbsdev, "enigma-bbsdev-stdio/BBSDEV.DRP"},
    {"synchronet-socket", HostDropKind::Door32, "synchronet-socket/DOOR32.SYS"},
    {"synchronet-stdio", HostDropKind::Door32, "synchronet-stdio/DOOR32.SYS"},
    {"door32-socket", HostDropKind::Door32, "door32-socket/DOOR32.SYS"},
    {"bbsdev-stdio", HostDropKind::Bbsdev, "bbsdev-stdio/BBSDEV.DRP"},
    {"bbsdev-socket", HostDropKind::Bbsdev, "bbsdev-socket/BBSDEV.DRP"},
    {"local", HostDropKind::Door32, "local/DOOR32.SYS"},
    {"local", HostDropKind::DoorSys, "local/DOOR.SYS"},
    {"local", HostDropKind::Dorinfo, "local/DORINFO1.DEF"},
    {"local", HostDropKind::Bbsdev, "local/BBSDEV.DRP"},
};

TEST(HostDropFiles, EachProfileWritesItsFilesByteForByte) {
  for (const FileRow& row : kFiles) {
    SCOPED_TRACE(std::string(row.profile) + " " + std::string(HostDropKindName(row.kind)));
    const HostProfile& p = Profile(row.profile);
    const HostDropLayout* layout = HostFindDrop(p, row.kind);
    // Ends the whole test, not just this row, because the layout is dereferenced below.
    ASSERT_NE(layout, nullptr);
    const HostCallValues v = Values(p);
    std::string error;
    // The call has to pass the host's own check before its text is worth comparing, as a field
    // without a value would be an error.
    EXPECT_TRUE(HostCheckCall(p, row.kind, v, error)) << error;
    EXPECT_EQ(HostDropFileText(*layout, v), Fixture(row.fixture));
    const std::string fixture = row.fixture;
    // The part after the slash is the expected name, letter case included: magicka/door32.sys has
    // its slash at 7, so the name starts at 8 and is door32.sys.
    EXPECT_EQ(HostDropFileName(*layout, v), fixture.substr(fixture.find('/') + 1));
  }
}

TEST(HostDropFiles, EveryFileOfEveryProfileHasItsFixture) {
  // Profile and kind together make the key, so a profile with three drop files needs three
  // entries. Walking the real table against this set catches a layout that has no row above.
  std::set<std::pair<std::string, HostDropKind>> covered;
  for (const FileRow& row : kFiles) covered.insert({row.profile, row.kind});
  for (const HostProfile& p : HostProfiles())
    for (const HostDropLayout& d : p.drops)
      EXPECT_TRUE(covered.count({p.name, d.kind})) << p.name << " " << HostDropKindName(d.kind);
}

TEST(HostDropFiles, MagickaWritesAllThreeAndAlwaysDorinfo1ForAnyNode) {
  const HostProfile& p = Profile("magicka-socket");
  const HostCallValues v = Values(p, 5);
  // Asking for DOOR32.SYS alone still yields all three files, in the order DOOR32.SYS, DOOR.SYS,
  // DORINFO, which the indexes below rely on.
  const auto written = HostDropsWritten(p, HostDropKind::Door32);
  ASSERT_EQ(written.size(), 3u);
  // The name keeps its 1 although the call is on node 5.
  EXPECT_EQ(HostDropFileName(*written[2], v), "dorinfo1.def");
  EXPECT_EQ(HostNodeDirectory(p, v), "/srv/bbs/node5");
  // The node on DOOR32.SYS line 11 and DOOR.SYS line 4; the socket stays 4.
  EXPECT_EQ(HostDropFileText(*written[0], v), "2\r\n4\r\n38400\r\nMagicka 0.9\r\n1\r\nJane Public\r\njane\r\n10\r\n"
                                             "224\r\n1\r\n5\r\n");
  EXPECT_TRUE(HostDropFileText(*written[1], v).starts_with("COM1:\r\n38400\r\n8\r\n5\r\n38400\r\n"));
  // Other hosts write only the file the door reads.
  EXPECT_EQ(HostDropsWritten(Profile("enigma-stdio"), HostDropKind::DoorSys).size(), 1u);
}

// The name has room for one character: 1 to 9 stand for themselves, 10 becomes 0, and 11 to 36
// become a to z.
TEST(HostDropFiles, EnigmaNamesDorinfoByNodeWithZeroForTenAndLettersAfter) {
  const struct {
    int node;
    const char* name;
  } rows[] = {{1, "DORINFO1.DEF"}, {9, "DORINFO9.DEF"}, {10, "DORINFO0.DEF"}, {11, "DORINFOa.DEF"},
              {12, "DORINFOb.DEF"}, {36, "DORINFOz.DEF"}};
  const HostProfile& p = Profile("enigma-stdio");
  for (const auto& row : rows) {
    const HostCallValues v = Values(p, row.node);
    EXPECT_EQ(HostDropFileName(*HostFindDrop(p, HostDropKind::Dorinfo), v), row.name) << row.node;
    // The directory, unlike the file name, carries the node in full, so node 10 is node10.
    EXPECT_EQ(HostNodeDirectory(p, v), "/srv/bbs/drop/node" + std::to_string(row.node));
  }
  std::string error;
  // Node 36 already uses z, so 37 has no character left and the check refuses the call rather than
  // let two nodes share a name. The error names the field that could not be filled.
  EXPECT_FALSE(HostCheckCall(p, HostDropKind::Dorinfo, Values(p, 37), error));
  EXPECT_NE(error.find("{dorinfo}"), std::string::npos) << error;
  // Node 37 needs no DORINFO name for the other kinds.
  EXPECT_TRUE(HostCheckCall(p, HostDropKind::Door32, Values(p, 37), error)) << error;
}

TEST(HostDropFiles, OneWordNameLeavesTheLastNameEmpty) {
  const HostProfile& p = Profile("magicka-stdio");
  const HostCallValues v = Values(p, 1, "Cher");
  const std::string dorinfo = HostDropFileText(*HostFindDrop(p, HostDropKind::Dorinfo), v);
  // The empty line between Cher and Testville is the last name. It has to stay, or each line below
  // it would move up by one and be read as the wrong field.
  EXPECT_NE(dorinfo.find("\r\nCher\r\n\r\nTestville\r\n"), std::string::npos) << dorinfo;
  const std::string door32 = HostDropFileText(*HostFindDrop(p, HostDropKind::Door32), v);
  // The login line is the first name in lower case, which for one word is the whole name.
  EXPECT_NE(door32.find("\r\nCher\r\ncher\r\n"), std::string::npos) << door32;
}

TEST(HostDropFiles, AnAliasGivenIsTheLoginOnEveryAliasLine) {
  // Where a host writes his login name (DOOR32.SYS line 7, DOOR.SYS line
  // 36, ENiGMA's DORINFO name lines, BBSDEV.DRP line 4), the alias given
  // stands in for the first name in lower case; his name stays.
  const struct {
    const char* profile;
    HostDropKind kind;
    const char* without;
    const char* with;
  } rows[] = {
      {"magicka-socket", HostDropKind::Door32, "\r\nJane Public\r\njane\r\n", "\r\nJane Public\r\nJ. Public\r\n"},
      {"magicka-socket", HostDropKind::DoorSys, "\r\nsysop\r\njane\r\n", "\r\nsysop\r\nJ. Public\r\n"},
      {"enigma-stdio", HostDropKind::Dorinfo, "\r\njane\r\njane\r\n", "\r\nJ. Public\r\nJ. Public\r\n"},
      {"bbsdev-socket", HostDropKind::Bbsdev, "\r\n4\r\njane\r\n1\r\n", "\r\n4\r\nJ. Public\r\n1\r\n"},
  };
  for (const auto& row : rows) {
    const HostProfile& p = Profile(row.profile);
    HostCallValues v = Values(p);
    v.socket = 4;
    const HostDropLayout& layout = *HostFindDrop(p, row.kind);
    const std::string own = HostDropFileText(layout, v);
    // First without an alias, to show that the text replaced below was there.
    EXPECT_NE(own.find(row.without), std::string::npos) << row.profile << "\n" << own;
    v.alias = "J. Public";
    const std::string given = HostDropFileText(layout, v);
    EXPECT_NE(given.find(row.with), std::string::npos) << row.profile << "\n" << given;
    // The search minds letter case, so Jane Public does not match; only a login line still made
    // from the first name would.
    EXPECT_EQ(given.find("jane"), std::string::npos) << row.profile;
    if (row.kind == HostDropKind::Door32) {
      EXPECT_NE(given.find("\r\nJane Public\r\n"), std::string::npos);
    }
  }
}

TEST(HostDropFiles, SynchronetEnvironmentAsItSetsIt) {
  const HostProfile& p = Profile("synchronet-socket");
  HostCallValues v = Values(p, 3);
  v.dropFile = v.dropDirectory + "/DOOR32.SYS";
  // The result is compared as a list, so the order of the variables counts as well as their
  // values. DAY has a leading blank before its two digits.
  const auto env = HostEnvironment(p, HostDropKind::Door32, v);
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"SBBSNODE", "/srv/bbs/node3/"}, {"SBBSNNUM", "3"},
      {"SBBSCTRL", "/srv/bbs/ctrl/"},  {"SBBSDATA", "/srv/bbs/data/"},
      {"SBBSEXEC", "/srv/bbs/exec/"},  {"DSZLOG", "/srv/bbs/node3/PROTOCOL.LOG"},
      {"DAY", " 16"},                  {"WEEKDAY", "Wed"},
      {"MONTHNAME", "Dec"},            {"MONTH", "12"},
      {"YEAR", "2026"},                {"TERM", "pc3"},
  };
  EXPECT_EQ(env, expected);
  // A day and a month of one digit show the zero padding: 5 becomes a blank and 05, and January
  // becomes 01. Indexes 6 to 9 below are DAY, WEEKDAY, MONTHNAME and MONTH in the list above.
  v.date = HostLocalDate{2027, 1, 5, 2};
  const auto january = HostEnvironment(Profile("synchronet-stdio"), HostDropKind::Door32, v);
  EXPECT_EQ(january[6], (std::pair<std::string, std::string>{"DAY", " 05"}));
  EXPECT_EQ(january[7], (std::pair<std::string, std::string>{"WEEKDAY", "Tue"}));
  EXPECT_EQ(january[8], (std::pair<std::string, std::string>{"MONTHNAME", "Jan"}));
  EXPECT_EQ(january[9], (std::pair<std::string, std::string>{"MONTH", "01"}));
}

TEST(HostDropFiles, BbsdevDrpIsNamedInTheEnvironmentOnlyBesideABbsdevFile) {
  for (const char* name : {"enigma-bbsdev-stdio", "bbsdev-stdio", "bbsdev-socket", "local"}) {
    const HostProfile& p = Profile(name);
    HostCallValues v = Values(p);
    v.dropFile = v.dropDirectory + "/BBSDEV.DRP";
    const auto env = HostEnvironment(p, HostDropKind::Bbsdev, v);
    // back() on an empty list is undefined, so an empty one ends the test first.
    ASSERT_FALSE(env.empty()) << name;
    // BBSDEV_DRP has to be the last variable and to hold the full path of the drop file.
    EXPECT_EQ(env.back(), (std::pair<std::string, std::string>{"BBSDEV_DRP", v.dropFile})) << name;
  }
  const HostProfile& local = Profile("local");
  // The same profile with another kind of drop file gets no variable at all.
  EXPECT_TRUE(HostEnvironment(local, HostDropKind::Door32, Values(local)).empty());
  EXPECT_TRUE(HostEnvironment(Profile("enigma-stdio"), HostDropKind::Door32, Values(local)).empty());
}

TEST(HostDropFiles, LogoffTimeInRfc3339) {
  // The rows sit where calendar arithmetic tends to slip: the epoch, both sides of the end of a
  // leap February, and a century's first second. For -1 the division into days must round down, so
  // that it gives the last second of 1969 and not a negative time of day.
  const struct {
    int64_t seconds;
    const char* text;
  } rows[] = {
      {0, "1970-01-01T00:00:00Z"},
      {kCallStart + 3600, "2026-12-16T20:00:00Z"},
      {1835481599, "2028-02-29T23:59:59Z"},  // a leap day's last second
      {1835481600, "2028-03-01T00:00:00Z"},
      {4102444800, "2100-01-01T00:00:00Z"},
      {-1, "1969-12-31T23:59:59Z"},
  };
  for (const auto& row : rows) EXPECT_EQ(HostRfc3339(row.seconds), row.text) << row.seconds;
  // No limit from the host: an empty line 11.
  HostCallValues v;
  // Zero minutes stands for no limit, so {logoff} fills successfully with nothing, and the
  // brackets show that nothing was put between them.
  v.minutes = 0;
  std::string out, error;
  ASSERT_TRUE(HostFill("[{logoff}]", v, out, error));
  EXPECT_EQ(out, "[]");
}

TEST(HostDropFiles, FieldsTheCallHasNoValueForAreErrors) {
  // The default values have node 1 but neither a socket nor a port.
  HostCallValues v;
  std::string out, error;
  EXPECT_FALSE(HostFill("{socket}", v, out, error));
  EXPECT_NE(error.find("no socket"), std::string::npos) << error;
  EXPECT_FALSE(HostFill("{port}", v, out, error));
  // Stricter than the door's command line, where an unknown name or a lone brace is kept: in a
  // drop file both an unknown field and one that is not closed are errors.
  EXPECT_FALSE(HostFill("{nonsense}", v, out, error));
  EXPECT_FALSE(HostFill("{node", v, out, error));
  // Descriptor 0 is a real one, so the test for a missing socket must not treat zero as none.
  v.socket = 0;
  EXPECT_TRUE(HostFill("fd {socket}, node {node}", v, out, error)) << error;
  EXPECT_EQ(out, "fd 0, node 1");
}

// The limit is 35 characters: the long name that is refused has 36 and the one accepted has
// exactly 35. A CR or LF would break the name over two lines and shift the fields after it. The
// name with bytes above 0x7F is refused as well.
TEST(HostDropFiles, UserNamesThatDropFilesCanCarry) {
  const struct {
    const char* name;
    bool ok;
  } rows[] = {
      {"Jane Public", true},  {"Cher", true},        {"", false},
      {" Jane", false},       {"Jane ", false},      {"Jane\rPublic", false},
      {"Jane\nPublic", false}, {"Jos\xC3\xA9", false}, {"A2345678901234567890123456789012345X", false},
      {"A234567890123456789012345678901234X", true},
  };
  for (const auto& row : rows) {
    std::string error;
    EXPECT_EQ(HostValidUserName(row.name, error), row.ok) << row.name;
  }
}

}  // namespace

// hingeway-host's command line, and the door's command with its
// placeholders and system()'s line.
#include "hosts/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Args = std::vector<std::string>;

// For command lines that must parse. A failed parse is reported with its error text but does not
// stop the test, which goes on with whatever was filled in.
HostOptions Parse(const Args& args) {
  HostOptions o;
  std::string error;
  EXPECT_TRUE(HostParseCommandLine(args, o, error)) << error;
  return o;
}

TEST(HostCommandLine, AScriptedCallForOneProfile) {
  // Values come both as the next argument and after an equals sign. The bare -- ends the host's
  // options, so --not-ours goes to the door instead of being refused as unknown, and {node} stays
  // as typed because parsing does not expand it.
  const HostOptions o = Parse({"--host", "magicka-stdio", "--drop", "DOORSYS", "--node=3", "--user", "Bob Smith",
                               "--alias", "Bobby Tables", "--script", "play.txt", "--received=got.bin", "--root", "/srv/bbs", "--",
                               "tumblerock", "/N{node}", "--not-ours"});
  // Stops the test here on a null profile, as the next line reads through the pointer.
  ASSERT_NE(o.profile, nullptr);
  EXPECT_STREQ(o.profile->name, "magicka-stdio");
  EXPECT_EQ(o.drop, HostDropKind::DoorSys);
  EXPECT_EQ(o.node, 3);
  EXPECT_EQ(o.user, "Bob Smith");
  EXPECT_EQ(o.alias, "Bobby Tables");
  EXPECT_EQ(o.script, "play.txt");
  EXPECT_EQ(o.received, "got.bin");
  EXPECT_EQ(o.root, "/srv/bbs");
  EXPECT_EQ(o.command, (Args{"tumblerock", "/N{node}", "--not-ours"}));
}

TEST(HostCommandLine, DefaultsAndListenForms) {
  // Without a -- the first word that is neither an option nor an option's value begins the door's
  // command.
  HostOptions o = Parse({"--host", "enigma-bbsdev-stdio", "--listen", "2323", "door"});
  EXPECT_EQ(o.drop, HostDropKind::Bbsdev);  // the profile's own kind
  EXPECT_EQ(o.node, 1);
  EXPECT_EQ(o.user, "Jane Public");
  EXPECT_EQ(o.alias, "");  // the host's own login name for him
  EXPECT_TRUE(o.listen);
  EXPECT_EQ(o.listenHost, "127.0.0.1");
  EXPECT_EQ(o.listenPort, 2323);
  EXPECT_EQ(o.command, Args{"door"});
  o = Parse({"--host", "door32-socket", "--listen", "0.0.0.0:0", "--", "door"});
  EXPECT_EQ(o.listenHost, "0.0.0.0");
  EXPECT_EQ(o.listenPort, 0);
  o = Parse({"--host", "local", "--", "door"});  // the sysop at this terminal
  EXPECT_FALSE(o.listen);
  // Listing needs neither a caller nor a command, although a host is named here.
  o = Parse({"--list", "--verbose", "--host", "local"});
  EXPECT_TRUE(o.list && o.verbose);
  EXPECT_TRUE(Parse({"--help", "anything"}).help);
}

// Each row is refused, and the message is compared whole, so rewording one in the parser means
// changing it here too. The numeric rows sit on the borders: nodes 0 and 256 fall just outside 1
// to 255, and port 65536 is one past the highest.
TEST(HostCommandLine, UsageErrorsSayWhy) {
  const struct {
    Args args;
    const char* error;
  } rows[] = {
      {{"--script", "s", "--", "door"}, "say which host: --host PROFILE (--list shows them)"},
      {{"--host", "wildcat", "--script", "s", "door"}, "no profile wildcat (--list shows them)"},
      {{"--host", "local", "--drop", "CHAIN", "door"}, "--drop takes DOOR32, DOORSYS, DORINFO or BBSDEV, not CHAIN"},
      {{"--host", "synchronet-stdio", "--drop", "DOORSYS", "--script", "s", "door"},
       "synchronet-stdio writes no DOORSYS (it writes DOOR32)"},
      {{"--host", "local", "--node", "0", "door"}, "--node takes 1 to 255, not 0"},
      {{"--host", "local", "--node", "256", "door"}, "--node takes 1 to 255, not 256"},
      {{"--host", "local", "--node", "x", "door"}, "--node takes 1 to 255, not x"},
      {{"--host", "local", "--user", " Jane", "door"}, "--user: the user's name must not begin or end with a blank"},
      {{"--host", "local", "--alias", "", "door"}, "--alias: the user's name must have 1 to 35 characters"},
      {{"--host", "local", "--alias", "Jane ", "door"}, "--alias: the user's name must not begin or end with a blank"},
      {{"--host", "door32-socket", "--listen", "2323", "--script", "s", "door"},
       "--listen and --script are two callers: say one"},
      {{"--host", "local", "--listen", "2323", "door"}, "local has no caller to listen for (--script plays the sysop)"},
      {{"--host", "door32-socket", "door"}, "say who calls: --listen [HOST:]PORT or --script FILE"},
      {{"--host", "door32-socket", "--script", "s"}, "no door to start: give its command after --"},
      {{"--host", "door32-socket", "--listen", "65536", "door"},
       "--listen takes [HOST:]PORT (a port 0 to 65535), not 65536"},
      {{"--host", "door32-socket", "--listen", ":23", "door"},
       "--listen takes [HOST:]PORT (a port 0 to 65535), not :23"},
      {{"--host", "door32-socket", "--listen", "2323", "--received", "f", "door"}, "--received goes with --script"},
      {{"--verbose"}, "--verbose goes with --list"},
      {{"--list", "door"}, "--list starts no door"},
      {{"--list=yes"}, "--list takes no value"},
      {{"--bogus"}, "unknown option --bogus"},
      {{"--host"}, "--host needs a value"},
      {{"--host", "local", "--script", "", "door"}, "--script needs a file"},
  };
  for (const auto& row : rows) {
    // Fresh options and an empty error for each row, so nothing carries over from the row before.
    HostOptions o;
    std::string error;
    EXPECT_FALSE(HostParseCommandLine(row.args, o, error)) << row.error;
    EXPECT_EQ(error, row.error);
  }
}

TEST(HostCommand, PlaceholdersAreReplacedAndOtherBracesKept) {
  HostCallValues v;
  v.node = 4;
  v.dropDirectory = "/srv/bbs/node4";
  v.dropFile = "/srv/bbs/node4/DOOR32.SYS";
  v.socket = 7;
  v.port = 40312;
  std::vector<std::string> out;
  std::string error;
  // Only known names in braces are replaced. {name} and a lone { pass through unchanged, and in
  // {{node}} the inner field is replaced while the outer braces stay, which gives {4}. Two fields
  // side by side give 44.
  ASSERT_TRUE(HostExpandCommand({"door", "/N{node}", "/P{dropdir}", "{dropfile}", "fd:{socket}",
                                 "tcp:127.0.0.1:{port},raw", "{name}", "{", "{{node}}", "{node}{node}"},
                                v, out, error))
      << error;
  EXPECT_EQ(out, (std::vector<std::string>{"door", "/N4", "/P/srv/bbs/node4", "/srv/bbs/node4/DOOR32.SYS", "fd:7",
                                           "tcp:127.0.0.1:40312,raw", "{name}", "{", "{4}", "44"}));
  // A socket of -1 means there is none to hand over, so a command that asks for it fails instead
  // of passing -1 to the door.
  v.socket = -1;
  EXPECT_FALSE(HostExpandCommand({"door", "{socket}"}, v, out, error));
  EXPECT_EQ(error, "the command's {socket}: this host hands the door no socket");
  // For the port the value that means none is 0.
  v.port = 0;
  EXPECT_FALSE(HostExpandCommand({"{port}"}, v, out, error));
  EXPECT_EQ(error, "the command's {port}: this host has the door connect to no port");
}

TEST(HostCommand, SystemLineQuotesWhatTheShellWouldSplit) {
  // The two numbers end the line as further arguments, here 1 and 4, after the command's own.
  EXPECT_EQ(HostShellLine({"/srv/bbs/doors/tumblerock.sh"}, 1, 4), "/srv/bbs/doors/tumblerock.sh 1 4");
  // Words with a blank, a quote or a dollar sign are put in single quotes, and HINGEWAY_COM1=stdio
  // needs none. A quote inside a word closes the quoting, stands escaped, and opens it again. The
  // empty argument becomes '' because the shell would otherwise drop it and shift those after it.
  EXPECT_EQ(HostShellLine({"env", "HINGEWAY_COM1=stdio", "my door", "it's", "$HOME", ""}, 2, 4),
            "env HINGEWAY_COM1=stdio 'my door' 'it'\\''s' '$HOME' '' 2 4");
}

}  // namespace

// A control file written by doorsetup, read back by the door kit's loader:
// the session holds what the sysop typed.
#include <gtest/gtest.h>

#include <string>

#include "doorkit/control_file.h"
#include "doorkit/session.h"
#include "platform/process/process.h"
#include "setup/doorsetup.h"
#include "tests/support/fake_platform.h"

namespace {

struct RoundTripCase {
  const char* what;
  std::string keys;  // after the file name
  std::string first, last, bbsName;
  BbsType kind;
  int port;
  bool useFossil, localColour;
};

const RoundTripCase RoundTripCases[] = {
    {"internal routines, no colour", "John\rvan der Berg\rThe  Vault BBS\rpcb14\r2\rY\rN\r", "John",
     "van der Berg", "The  Vault BBS", BbsType::PcBoard14, 2, false, false},
    {"FOSSIL and colour kept by other answers", "Jos\x82\rDoe\rB\rQUICK\r4\ryes\r\r", "Jos\x82", "Doe", "B",
     BbsType::Rbbs16, 4, true, true},
    {"lower-case letters count", "a\rb\rc\rspitfire\r1\ry\rn\r", "a", "b", "c", BbsType::Spitfire, 1, false,
     false},
};

TEST(SetupRoundTrip, TheKitReadsWhatDoorsetupWrote) {
  for (const RoundTripCase& c : RoundTripCases) {
    SCOPED_TRACE(c.what);
    HingewayResetForTest();
    TempDir dir;
    FakeLocalKeys("TMBLR.CTL\r" + c.keys);
    ASSERT_EQ(ProgramRun(DoorSetupMain), 0);

    HingewayResetForTest();
    // Start from values the loader's defaults differ from, so each field is seen set.
    Session.StatusLineOn = false;
    Session.StatusForeground = 9;
    Session.StatusBackground = 9;
    ASSERT_EQ(ProgramRun([] { LoadControlFile("TMBLR.CTL"); }), 0);
    EXPECT_EQ(ScreenText().find("ERROR"), std::string::npos) << ScreenText();
    EXPECT_EQ(Session.SysopFirstName, c.first);
    EXPECT_EQ(Session.SysopLastName, c.last);
    EXPECT_EQ(Session.BbsName, c.bbsName);
    EXPECT_EQ(Session.BbsKind, c.kind);
    EXPECT_EQ(Session.PortNumber, c.port);
    EXPECT_EQ(Session.UseFossil, c.useFossil);
    EXPECT_EQ(Session.LocalColour, c.localColour);
    EXPECT_TRUE(Session.StatusLineOn);
    EXPECT_EQ(Session.StatusForeground, 0);
    EXPECT_EQ(Session.StatusBackground, 7);
  }
}

}  // namespace

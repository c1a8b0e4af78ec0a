// A HINGEWAY_COM<n> setting as the door reads it: the target, the options,
// and a mistake named by its word rather than passed by.
#include <gtest/gtest.h>

#include <string>

#include "platform/line/line.h"

namespace {

TEST(LineSetting, OptionsAndTargetsReadOrNamedAsMistakes) {
  struct Case {
    std::string setting;
    std::string error;  // a part of it; empty: none
    bool device = false;
    bool utf8 = false, raw = false;
  } cases[] = {
      {"stdio", ""},
      {"stdio,utf8", "", false, true},
      {"stdio,utf8,,", "", false, true},  // an empty word asks for nothing
      {"fd:5,raw,utf8", "", false, true, true},
      {"/dev/ttyS0", "", true},
      {"/dev/ttyS0,setspeed", "", true},
      {"tcp:127.0.0.1:2301,raw", "", false, false, true},
      {"tcp:[::1]:2301", ""},
      {"tcp:bbs.example.org:23", ""},
      {"listen:2323", ""},
      {"listen:0.0.0.0:2323", ""},
      {"listen:[::1]:2323", ""},
      // Option words the door does not know: the first is named.
      {"stdio,utf-8", "unknown option \"utf-8\""},
      {"stdio,UTF8", "unknown option \"UTF8\""},
      {"stdio,utf8,rwa,telnetx", "unknown option \"rwa\""},
      {"/dev/ttyS0,set-speed", "unknown option \"set-speed\"", true},
      // Targets without a usable port or host.
      {"tcp:nohost", "\"tcp:nohost\" has no port"},
      {"tcp:127.0.0.1", "\"tcp:127.0.0.1\" has no port"},
      {"tcp:127.0.0.1:,raw", "\"tcp:127.0.0.1:\" has no port"},
      {"tcp::2301", "\"tcp::2301\" has no host"},
      {"tcp:127.0.0.1:0", "port \"0\" is not a number from 1 to 65535"},
      {"tcp:127.0.0.1:70000", "port \"70000\" is not a number from 1 to 65535"},
      {"tcp:127.0.0.1:23x", "port \"23x\" is not a number"},
      {"listen:", "\"listen:\" has no port"},
      {"listen:0", "port \"0\" is not"},
      {"listen::70000", "port \"70000\" is not"},
      {"listen::2323", "\"listen::2323\" has no address"},
      {"fd:", "\"fd:\" has no descriptor number"},
      {"fd:x", "\"fd:x\" has no descriptor number"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting);
    const LineSpec spec = LineParseSpec(c.setting);
    if (c.error.empty())
      EXPECT_EQ(spec.error, "");
    else
      EXPECT_NE(spec.error.find(c.error), std::string::npos) << spec.error;
    EXPECT_EQ(spec.device, c.device);
    if (c.error.empty()) {
      EXPECT_EQ(spec.utf8, c.utf8);
      EXPECT_EQ(spec.raw, c.raw);
    }
  }
}

}  // namespace

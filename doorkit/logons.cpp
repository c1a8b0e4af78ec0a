// The three starts without a drop file: maintenance, the local logon at the
// sysop's keyboard, and the sysop's own fast logon.
#include <string>

#include "doorkit/console_utils.h"
#include "doorkit/control_file.h"
#include "doorkit/drop_files.h"
#include "platform/process/process.h"
#include "platform/terminal/console.h"

namespace {

const std::string BoxRule(31, '\xC4');

// The title must be exactly 31 characters, the width of BoxRule, or the right border is out of
// line; callers pad it with blanks.
void WriteLogonBox(std::string_view title) {
  ConsoleWriteLn();
  ConsoleWriteLn("\xDA" + BoxRule + "\xBF");
  ConsoleWriteLn("\xB3" + std::string(title) + "\xB3");
  ConsoleWriteLn("\xC0" + BoxRule + "\xD9");
  ConsoleWriteLn();
}

// Shared by the local and sysop logons. The 120 minutes are still cut to MaxTime by ReadDropFile,
// and level 3 makes it turn ANSI on.
void SetSysopSession() {
  Session.GraphicsLevel = 3;
  Session.TimeLeft = 120;
  Session.AccessLevel = SysopAccessLevel;
}

}  // namespace

// Asks nothing and draws no box; unlike the other two logons it leaves AccessLevel as it was.
void MaintenanceLogon() {
  Session.UserFirstName = "SYSTEM";
  Session.UserLastName = "MAINT";
  Session.LocalMode = true;
  Session.TimeLeft = 120;
  Session.GraphicsLevel = 3;
}

void LocalLogon() {
  // A first parameter that is not a positive number leaves the node as it was.
  if (const int32_t node = ParseNumber(ParamStr(1)); node > 0) Session.NodeNumber = uint8_t(node);
  Session.LocalMode = true;
  WriteLogonBox("          Local Logon          ");
  ConsoleWriteLn("Please enter your name below (or leave blank for " + Session.SysopFirstName + " " +
                 Session.SysopLastName + "):");
  ConsoleWrite(">");
  const std::string answer = ConsoleReadLine();
  if (answer.empty()) {
    Session.UserFirstName = UpcaseText(Session.SysopFirstName);
    Session.UserLastName = UpcaseText(Session.SysopLastName);
  } else {
    SplitUserName(answer, true, Session.UserFirstName, Session.UserLastName);
    // One word was typed, so the surname is asked for once; a blank answer leaves it empty.
    if (Session.UserLastName.empty()) {
      ConsoleWriteLn("Please enter your last name:");
      ConsoleWrite(">");
      Session.UserLastName = UpcaseText(ConsoleReadLine());
    }
  }
  SetSysopSession();
}

void SysopLogon() {
  // Folded here because the greeting below shows the name before ReadDropFile does its own
  // folding.
  Session.UserFirstName = UpcaseText(Session.SysopFirstName);
  Session.UserLastName = UpcaseText(Session.SysopLastName);
  Session.LocalMode = true;
  WriteLogonBox("        Sysop Fast Logon       ");
  ConsoleWriteLn("Assuming user name of : " + Session.UserFirstName + " " + Session.UserLastName);
  SetSysopSession();
}

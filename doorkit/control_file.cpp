// Until the control-file loader lands: the kit's defaults, no file read.
#include "doorkit/control_file.h"

#include "doorkit/command_line.h"
#include "doorkit/session.h"
#include "platform/console.h"
#include "platform/platform.h"
#include "platform/process.h"

void LoadControlFile(std::string_view) {
  Session.SysopFirstName = "ALDER";
  Session.SysopLastName = "FINCH";
  Session.BbsName = "The Not-Yet-Named bbs";
  Session.MaxTime = 999;
  Session.LocalColour = true;
  Session.StatusBackground = 7;
  Session.StatusLineOn = true;
  Session.UseFossil = true;
  Session.BbsKind = BbsType::Local;
  Session.PortNumber = 1;
  ApplyCommandLine();
}

std::string ControlLineWord(std::string_view, int) { return {}; }
std::string ControlLineRest(std::string_view) { return {}; }
int ControlLineWordCount(std::string_view) { return 0; }

void StartupError(std::string_view message) {
  ConsoleWrite("\a\a");
  ConsoleWriteLn("ERROR: " + std::string(message));
  ConsoleWrite("\a\a");
  Platform.delay(2000);
  ProgramEnd(0);
}

int32_t ParseNumber(std::string_view) { return 0; }

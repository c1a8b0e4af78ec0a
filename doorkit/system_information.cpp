// The sysop's summary of what start-up found, on the local screen only.
#include <string>

#include "doorkit/drop_files.h"
#include "platform/platform.h"
#include "platform/terminal/console.h"

void ShowSystemInformation() {
  const std::string rule(28, '\xC4');
  const std::string dropFile = NodeDropFileName();

  ConsoleWriteLn();
  ConsoleWriteLn("\xDA" + rule + "\xBF");
  ConsoleWriteLn("\xB3 Current System Information \xB3");
  ConsoleWriteLn("\xC0" + rule + "\xD9");
  ConsoleWriteLn();
  ConsoleWriteLn("   Baud rate: " + std::to_string(Session.BaudRate));
  ConsoleWriteLn(std::string("       Local: ") + (Session.LocalMode ? "TRUE" : "FALSE"));
  ConsoleWriteLn("    Graphics: " + std::to_string(Session.GraphicsLevel));
  ConsoleWriteLn("   Time left: " + std::to_string(Session.TimeLeft));
  ConsoleWriteLn("    Com Port: " + std::to_string(Session.PortNumber));
  ConsoleWriteLn("        User: " + Session.UserFirstName + " " + Session.UserLastName);
  ConsoleWriteLn("Access level: " + std::to_string(Session.AccessLevel));
  ConsoleWriteLn(" Node number: " + std::to_string(Session.NodeNumber));
  ConsoleWriteLn();
  ConsoleWriteLn("Software....: " + BbsTypeName(Session.BbsKind));
  ConsoleWriteLn("Drop file...: " + dropFile);
  // The directory as it is on this machine, not as the DOS switch spells it.
  ConsoleWriteLn("Drop Path...: " + DropDirectoryRealPath());
  ConsoleWriteLn();
  Platform.delay(250);
}

// Until the drop-file readers land, every start is the sysop's own local logon.
#include "doorkit/drop_files.h"

std::string BbsTypeName(BbsType) { return "Local"; }
std::string DropFileName(BbsType) { return "n/a"; }

void ReadDropFile() {
  Session.PortNumber = 0;
  Session.BaudRate = 0;
  SysopLogon();
  if (Session.NodeNumber == 0) Session.NodeNumber = 1;
  Session.AnsiEnabled = Session.GraphicsLevel >= 3;
  if (Session.TimeLeft > int(Session.MaxTime)) Session.TimeLeft = int16_t(Session.MaxTime);
}

void ShowSystemInformation() {}
void MaintenanceLogon() {}
void LocalLogon() {}
void SysopLogon() {
  Session.UserFirstName = Session.SysopFirstName;
  Session.UserLastName = Session.SysopLastName;
  Session.LocalMode = true;
  Session.GraphicsLevel = 3;
  Session.TimeLeft = 120;
  Session.AccessLevel = 255;
}

double MbfSingleToNumber(const uint8_t*) { return 0; }

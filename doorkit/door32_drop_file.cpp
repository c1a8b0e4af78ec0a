// DOOR32.SYS, the drop file today's hosts write; it may hand over the
// caller's connection as an open descriptor.
#include <string>

#include "doorkit/control_file.h"
#include "doorkit/drop_files.h"

namespace {
constexpr int CommLocal = 0;
constexpr int CommSerial = 1;
constexpr int CommTelnet = 2;
}  // namespace

void ReadDoor32Sys() {
  const DropLines l = ReadDropLines("DOOR32.SYS", "Opening \"DOOR32.SYS\".", "Cannot load DOOR32.SYS", 11);
  const int32_t commType = ParseNumber(l[1]);
  const int32_t handle = ParseNumber(l[2]);
  Session.InheritedHandle = -1;
  Session.InheritedCommType = 0;
  if (commType == CommLocal) {
    Session.LocalMode = true;
    Session.PortNumber = 0;
  } else {
    // A caller on line, on port 1. The handle is kept as given: whether it
    // is a connection this process has, and whether it is the caller's line
    // at all, is decided with everything else about where the caller is.
    Session.LocalMode = false;
    Session.PortNumber = 1;
    if ((commType == CommSerial || commType == CommTelnet) && handle >= 0) {
      Session.InheritedHandle = handle;
      Session.InheritedCommType = uint8_t(commType);
    }
  }
  Session.BaudRate = uint32_t(ParseNumber(l[3]));
  Session.UserRecordNumber = DropRecordNumber(l[5]);  // counted from 1
  // The alias is the name the caller is known by, and the one user files key on.
  SplitAtFirstSpace(l[7].empty() ? l[6] : l[7], Session.UserFirstName, Session.UserLastName);
  Session.UserRealName = CutTo(l[6], 60);
  Session.UserAlias = CutTo(l[7], 60);
  Session.AccessLevel = uint16_t(ParseNumber(l[8]));
  Session.TimeLeft = int16_t(ParseNumber(l[9]));
  Session.GraphicsLevel = ParseNumber(l[10]) >= 1 ? 3 : 1;
  // A file without a node line leaves the node of /N in place.
  if (const int32_t node = ParseNumber(l[11]); node > 0) Session.NodeNumber = uint8_t(node);
}

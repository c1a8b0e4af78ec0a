// The caller's terminal and what the newer drop files add (since 1.1): his
// screen's size, UTF-8, his terminal's name, the user key, alias, real name
// and language.
#include <string>

#include "doorkit/callers_terminal.h"
#include "doorkit/session.h"
#include "libhingeway/internal.h"

namespace {

const char* Text(const hw_session* s, const std::string& field) { return HwStarted(s) ? field.c_str() : ""; }

}  // namespace

extern "C" {

int hw_columns(const hw_session* s) { return HwStarted(s) ? DoorCallerColumns() : 0; }
int hw_rows(const hw_session* s) { return HwStarted(s) ? DoorCallerRows() : 0; }
int hw_utf8(const hw_session* s) { return HwStarted(s) && Session.CallerUtf8 ? 1 : 0; }

const char* hw_terminal_type(const hw_session* s) {
  if (!HwStarted(s)) return "";
  // Each name is kept once it is known, so a text handed out stays valid.
  hw_session& session = HwSession;
  if (session.terminalTold.empty()) session.terminalTold = DoorTerminalTold();
  if (!session.terminalTold.empty()) return session.terminalTold.c_str();
  if (session.terminalStated.empty()) session.terminalStated = DoorTerminalStated();
  return session.terminalStated.c_str();
}

const char* hw_user_key(const hw_session* s) { return Text(s, Session.UserKey); }
const char* hw_user_alias(const hw_session* s) { return Text(s, Session.UserAlias); }
const char* hw_real_name(const hw_session* s) { return Text(s, Session.UserRealName); }
const char* hw_language(const hw_session* s) { return Text(s, Session.Language); }

}  // extern "C"

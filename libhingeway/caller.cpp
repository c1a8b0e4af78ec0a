// The caller and the board, as the drop file (or the logon) and the control
// file left them in the kit's session record.
#include "doorkit/door_time.h"
#include "doorkit/session.h"
#include "libhingeway/internal.h"

namespace {

// The session's fields exist from hw_start on; before it every text is empty.
bool Started(const hw_session* s) { return HwStarted(s); }

// The handle only decides whether the field is handed out; the characters belong to the field
// itself. No copy is made, so the pointer holds only until that string is next changed.
const char* Text(const hw_session* s, const std::string& field) { return Started(s) ? field.c_str() : ""; }

struct DropKind {
  BbsType kind;
  int drop;
};

// Two kinds may share one result: Qbbs and Rbbs16 both give HW_DROP_DORINFO. A kind without a row
// here is reported as HW_DROP_NONE.
constexpr DropKind DropKinds[] = {
    {BbsType::Qbbs, HW_DROP_DORINFO},          {BbsType::Rbbs16, HW_DROP_DORINFO},
    {BbsType::Wwiv, HW_DROP_CHAIN_TXT},        {BbsType::Phoenix, HW_DROP_INFO_BBS},
    {BbsType::Wildcat, HW_DROP_CALLINFO_BBS},  {BbsType::DoorSys, HW_DROP_DOOR_SYS},
    {BbsType::Spitfire, HW_DROP_SFDOORS_DAT},  {BbsType::TwoAm, HW_DROP_JUMPER_DAT},
    {BbsType::PcBoard12, HW_DROP_PCBOARD_SYS}, {BbsType::PcBoard14, HW_DROP_PCBOARD_SYS},
    {BbsType::Door32, HW_DROP_DOOR32_SYS},     {BbsType::Bbsdev, HW_DROP_BBSDEV},
};

}  // namespace

extern "C" {

const char* hw_user_first_name(const hw_session* s) { return Text(s, Session.UserFirstName); }
const char* hw_user_last_name(const hw_session* s) { return Text(s, Session.UserLastName); }
// Not through Text: its argument would be formed from s before the check, and s may be null. Here
// s->userName is reached only once Started has accepted the handle.
const char* hw_user_name(const hw_session* s) { return Started(s) ? s->userName.c_str() : ""; }
const char* hw_sysop_first_name(const hw_session* s) { return Text(s, Session.SysopFirstName); }
const char* hw_sysop_last_name(const hw_session* s) { return Text(s, Session.SysopLastName); }
const char* hw_bbs_name(const hw_session* s) { return Text(s, Session.BbsName); }
int hw_node(const hw_session* s) { return Started(s) ? Session.NodeNumber : 0; }
int hw_access_level(const hw_session* s) { return Started(s) ? Session.AccessLevel : 0; }
// Asked afresh on each call, so two calls may differ.
int hw_minutes_left(const hw_session* s) { return Started(s) ? DoorTimeLeft() : 0; }
// A 0 means either no ANSI or a session not yet started.
int hw_ansi(const hw_session* s) { return Started(s) && Session.AnsiEnabled ? 1 : 0; }
int hw_local(const hw_session* s) { return Started(s) && Session.LocalMode ? 1 : 0; }
long hw_speed(const hw_session* s) { return Started(s) ? long(Session.BaudRate) : 0; }
// Gives -1 before the start where the other numbers give 0, so a 0 here comes from a started
// session.
long hw_user_record(const hw_session* s) { return Started(s) ? long(Session.UserRecordNumber) : -1; }

int hw_drop_file(const hw_session* s) {
  if (!Started(s)) return HW_DROP_NONE;
  for (const DropKind& d : DropKinds)
    if (d.kind == Session.BbsKind) return d.drop;
  // Same answer as before the start: the caller cannot tell the two apart.
  return HW_DROP_NONE;
}

const char* hw_drop_file_name(const hw_session* s) { return Started(s) ? s->dropFileName.c_str() : ""; }

}  // extern "C"

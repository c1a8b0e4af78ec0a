#include "platform/host/host_telnet.h"

#include <libtelnet.h>

struct HostTelnet {
  telnet_t* telnet = nullptr;
  HostTelnetRole role = HostTelnetRole::Host;
  std::string* data = nullptr;  // where the event handler puts what it gets
  std::string* wire = nullptr;
  bool echoAnswered = false, windowAnswered = false;
  int columns = 0, rows = 0;
  bool afterCr = false;  // the last data byte was a CR
};

namespace {

// The host offers echo, go-ahead suppression and binary, and asks for the
// caller's window size; the caller takes them as a terminal program does.
constexpr telnet_telopt_t kHostOptions[] = {
    {TELNET_TELOPT_ECHO, TELNET_WILL, TELNET_DONT},   {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_BINARY, TELNET_WILL, TELNET_DO},   {TELNET_TELOPT_NAWS, TELNET_WONT, TELNET_DO},
    {-1, 0, 0},
};
constexpr telnet_telopt_t kCallerOptions[] = {
    {TELNET_TELOPT_ECHO, TELNET_WONT, TELNET_DO},     {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_BINARY, TELNET_WILL, TELNET_DO},   {TELNET_TELOPT_NAWS, TELNET_WILL, TELNET_DONT},
    {TELNET_TELOPT_TTYPE, TELNET_WILL, TELNET_DONT},  {-1, 0, 0},
};

// The scripted caller's terminal.
constexpr int kCallerColumns = 80, kCallerRows = 24;

void SendWindow(HostTelnet* t) {
  const char size[] = {0, char(kCallerColumns), 0, char(kCallerRows)};
  telnet_subnegotiation(t->telnet, TELNET_TELOPT_NAWS, size, sizeof size);
}

void OnEvent(telnet_t*, telnet_event_t* ev, void* user) {
  HostTelnet* t = static_cast<HostTelnet*>(user);
  switch (ev->type) {
    case TELNET_EV_DATA:
      if (t->data) t->data->append(ev->data.buffer, ev->data.size);
      break;
    case TELNET_EV_SEND:
      if (t->wire) t->wire->append(ev->data.buffer, ev->data.size);
      break;
    case TELNET_EV_DO:
    case TELNET_EV_DONT:
      if (ev->neg.telopt == TELNET_TELOPT_ECHO) t->echoAnswered = true;
      if (t->role == HostTelnetRole::Caller && ev->type == TELNET_EV_DO && ev->neg.telopt == TELNET_TELOPT_NAWS)
        SendWindow(t);
      break;
    case TELNET_EV_WONT:
      if (ev->neg.telopt == TELNET_TELOPT_NAWS) t->windowAnswered = true;
      break;
    case TELNET_EV_SUBNEGOTIATION:
      if (t->role == HostTelnetRole::Host && ev->sub.telopt == TELNET_TELOPT_NAWS && ev->sub.size == 4) {
        const auto* b = reinterpret_cast<const unsigned char*>(ev->sub.buffer);
        const int columns = b[0] * 256 + b[1], rows = b[2] * 256 + b[3];
        // A size no terminal has is not passed on to the door's terminal or files.
        if (columns >= 1 && columns <= 1000 && rows >= 1 && rows <= 1000) {
          t->columns = columns;
          t->rows = rows;
        }
        t->windowAnswered = true;
      }
      break;
    case TELNET_EV_TTYPE:
      if (t->role == HostTelnetRole::Caller && ev->ttype.cmd == TELNET_TTYPE_SEND) telnet_ttype_is(t->telnet, "ANSI");
      break;
    default:
      break;
  }
}

// Runs f with the event handler's outputs pointed at data and wire.
template <typename F>
void With(HostTelnet* t, std::string* data, std::string* wire, F f) {
  t->data = data;
  t->wire = wire;
  f();
  t->data = t->wire = nullptr;
}

}  // namespace

HostTelnet* HostTelnetNew(HostTelnetRole role) {
  HostTelnet* t = new HostTelnet;
  t->role = role;
  t->telnet = telnet_init(role == HostTelnetRole::Host ? kHostOptions : kCallerOptions, OnEvent, 0, t);
  if (!t->telnet) {
    delete t;
    return nullptr;
  }
  return t;
}

void HostTelnetFree(HostTelnet* t) {
  if (!t) return;
  telnet_free(t->telnet);
  delete t;
}

void HostTelnetReceive(HostTelnet* t, std::string_view bytes, std::string& data, std::string& wire) {
  std::string received;
  With(t, &received, &wire, [&] { telnet_recv(t->telnet, bytes.data(), bytes.size()); });
  // A telnet client ends a line with CR NUL outside binary mode; the door
  // gets the CR, as hosts pass it.
  for (char c : received) {
    if (!(c == '\0' && t->afterCr)) data += c;
    t->afterCr = c == '\r';
  }
}

void HostTelnetSend(HostTelnet* t, std::string_view data, std::string& wire) {
  With(t, nullptr, &wire, [&] { telnet_send(t->telnet, data.data(), data.size()); });
}

void HostTelnetGreet(HostTelnet* t, std::string& wire) {
  With(t, nullptr, &wire, [&] {
    telnet_negotiate(t->telnet, TELNET_WILL, TELNET_TELOPT_ECHO);
    telnet_negotiate(t->telnet, TELNET_WILL, TELNET_TELOPT_SGA);
    telnet_negotiate(t->telnet, TELNET_WILL, TELNET_TELOPT_BINARY);
    telnet_negotiate(t->telnet, TELNET_DO, TELNET_TELOPT_BINARY);
    telnet_negotiate(t->telnet, TELNET_DO, TELNET_TELOPT_NAWS);
  });
}

bool HostTelnetSettled(const HostTelnet* t) { return t->echoAnswered && t->windowAnswered; }

bool HostTelnetWindow(const HostTelnet* t, int& columns, int& rows) {
  if (t->columns <= 0 || t->rows <= 0) return false;
  columns = t->columns;
  rows = t->rows;
  return true;
}

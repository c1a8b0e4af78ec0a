// Telnet on a caller's connection, for the host (which greets the caller,
// strips his telnet commands and doubles 0xFF in what it sends him) and for
// the scripted caller (a client that answers as a terminal program does).
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

enum class HostTelnetRole : unsigned char { Host, Caller };

struct HostTelnet;

HostTelnet* HostTelnetNew(HostTelnetRole role);
void HostTelnetFree(HostTelnet* t);

// Bytes from the peer: the data among them is appended to data, and what
// answers the peer's commands to wire.
void HostTelnetReceive(HostTelnet* t, std::string_view bytes, std::string& data, std::string& wire);
// Data for the peer, 0xFF doubled, appended to wire.
void HostTelnetSend(HostTelnet* t, std::string_view data, std::string& wire);
// The host's opening negotiation: it echoes, suppresses go-ahead, asks for
// binary both ways and the caller's window size.
void HostTelnetGreet(HostTelnet* t, std::string& wire);
// The caller has answered the greeting's echo and window-size requests.
bool HostTelnetSettled(const HostTelnet* t);
// The caller's window size, when he has said it.
bool HostTelnetWindow(const HostTelnet* t, int& columns, int& rows);

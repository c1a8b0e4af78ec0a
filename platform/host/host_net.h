// TCP on the host's side: the listener callers reach, the local port a door
// connects to, the loopback pair a door is given one end of.
#pragma once
#include <string>

// A listening socket on host:port (port 0: any free one); -1 with why in
// error. The port it got in boundPort.
int HostListen(const std::string& host, int port, int& boundPort, std::string& error);
// A connection waiting on the listener, or -1. It is left blocking, as a
// host hands a caller's socket to a door; the host's own reads and writes
// on it never wait (see host_spawn.h's HostRead and HostWrite).
int HostAccept(int listener);
// A connection to 127.0.0.1:port.
int HostConnectLoopback(int port, std::string& error);
// Two ends of one TCP connection on 127.0.0.1.
bool HostLoopbackPair(int& first, int& second, std::string& error);
// "127.0.0.1:40312": the other side of a connection.
std::string HostPeerName(int fd);

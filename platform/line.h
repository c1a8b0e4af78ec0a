// The Linux connection that stands behind COM n: a serial device, a
// pseudo-terminal, a socket, or standard input and output. Chosen by the
// HINGEWAY_COM<n> setting when the port is opened.
#pragma once
#include <string>

// Names the connection for a port in place of its HINGEWAY_COM<n> setting,
// in that setting's form (for example "fd:5" for a socket the host handed over).
void LineSetConnection(int port, const std::string& spec);
// The connection named for a port: the value set above, else the setting,
// else /dev/ttyS<n-1>.
std::string LineConnectionSpec(int port);

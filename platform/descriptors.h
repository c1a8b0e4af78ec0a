// Descriptors a host hands a door across exec, and what they are.
#pragma once
#include <string>

// True when fd is open and names a connection a caller can be on: a socket,
// a terminal or other character device, or a pipe. A stale number that
// happens to name one of our own files is not a connection: writing the
// caller's screens into it would ruin the file.
bool DescriptorIsConnection(int fd);
// The same for a device named by path: a terminal (a serial line, a
// pseudo-terminal), a socket or a named pipe that exists.
bool PathIsConnection(const std::string& path);

// True when fd is the same connection as our standard input, output or error
// (a copy of one of them, or the same terminal opened again), whatever its
// number. Decided by what the descriptors are: a terminal by its device, any
// other file by its identity.
bool DescriptorIsStandard(int fd);
// The same for a file named by path (a terminal device named in a setting).
bool PathIsStandard(const std::string& path);
// True when fd, or the file at path, is the same connection as the standard
// descriptor standard (0, 1 or 2); /dev/tty is whatever terminal that is.
bool DescriptorSameAs(int fd, int standard);
bool PathSameAs(const std::string& path, int standard);

// What a descriptor is, as far as a caller can be on it: a file and a device
// that is no terminal (/dev/null) are nobody's connection.
enum class StdioKind : unsigned char { Closed, Terminal, Pipe, Socket, File, Other };
StdioKind DescriptorKind(int fd);

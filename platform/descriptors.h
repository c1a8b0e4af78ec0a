// Descriptors a host hands a door across exec, and what they are.
#pragma once
#include <string>

// True when fd is open and names a connection a caller can be on: a socket,
// a terminal or other character device, or a pipe. A stale number that
// happens to name one of our own files is not a connection: writing the
// caller's screens into it would ruin the file.
bool DescriptorIsConnection(int fd);

// True when fd is the same connection as our standard input, output or error
// (a copy of one of them, or the same terminal opened again), whatever its
// number. Decided by what the descriptors are: a terminal by its device, any
// other file by its identity.
bool DescriptorIsStandard(int fd);
// The same for a file named by path (a terminal device named in a setting).
bool PathIsStandard(const std::string& path);

// What standard input and output are, for deciding whose they are.
enum class StdioKind : unsigned char { Closed, Terminal, Pipe, Socket, Other };
StdioKind DescriptorKind(int fd);

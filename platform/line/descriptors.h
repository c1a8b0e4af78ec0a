// Descriptors a host hands a door across exec, and what they are.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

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

// The descriptors the process was started with, noted before anything of
// ours is opened, so that a drop file's handle or an fd: setting can only
// name what the host passed (never the door's own signal pipe or files). A
// standard descriptor found closed gets /dev/null, so nothing opened later
// lands on 0, 1 or 2: a data file taken for standard output would be
// written the screen's text. Programs call it first thing; the library does
// when it is loaded. Calls after the first do nothing.
void DescriptorsNoteInherited();
// Notes them again: for a process that has just arranged its descriptors as
// a host would (the tests' children).
void DescriptorsNoteInheritedAgain();
// Open when the process started; before any noting, every open descriptor.
bool DescriptorInherited(int fd);
// A standard descriptor that was closed when the process started (it now
// holds /dev/null).
bool DescriptorClosedAtStart(int fd);

// Why fd is no connection a caller can be on, in words ("a listening
// socket", "not open"); empty when it is one. Only connected stream sockets
// count among sockets: a listening or datagram socket carries no caller.
std::string DescriptorNotConnectionWhy(int fd);

// The inherited descriptors above the standard ones that are connected
// stream sockets (TCP or local) and not a copy of standard input or output,
// lowest first, at most `most` of them.
std::vector<int> InheritedSocketsBesideStdio(size_t most);

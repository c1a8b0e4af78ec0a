// Descriptors a host hands a door across exec.
#pragma once

// True when fd is open and names a connection a caller can be on: a socket,
// a terminal or other character device, or a pipe. A stale number that
// happens to name one of our own files is not a connection: writing the
// caller's screens into it would ruin the file.
bool DescriptorIsConnection(int fd);

// A small file read whole by a reader that must never wait on it: opened
// without blocking, taken only when it is a regular file (a FIFO or device
// is refused, not waited on), and never more of it than a bound.
#pragma once
#include <cstddef>
#include <string>

enum class SmallFileStatus : unsigned char {
  Read,        // contents hold the file (at most maxBytes + 1 bytes: one more says it is larger)
  Missing,     // no such file
  NotRegular,  // a FIFO, device, directory or socket
  Unreadable,  // it could not be opened or read (why says so)
};

// path is a path on this machine (letter case already resolved). Reads at
// most maxBytes + 1 bytes, so a caller can tell a file larger than its bound.
SmallFileStatus SmallFileRead(const std::string& path, size_t maxBytes, std::string& contents, std::string& why);

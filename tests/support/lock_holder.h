// Another program holding a record lock: a child process that locks a byte
// range of a file and keeps it until released (or until the holder is gone).
#pragma once
#include <sys/types.h>

#include <cstdint>
#include <string>

struct LockHolder {
  pid_t pid = -1;
  int toChild = -1;
  // Locks [offset, offset + length) of path (length 0: to the end and beyond);
  // returns once the child holds it.
  LockHolder(const std::string& path, uint64_t offset, uint64_t length);
  ~LockHolder();
  void release();
  LockHolder(const LockHolder&) = delete;
  LockHolder& operator=(const LockHolder&) = delete;
};

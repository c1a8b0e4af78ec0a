/*
 * Forks a child that takes a write lock with fcntl and then blocks, so that this process meets the
 * lock as a foreign one; record locks never conflict within one process. The child reports one
 * byte, 'L' or 'E', on one pipe. Closing the other pipe's write end tells it to exit, which drops
 * the lock.
 */
#include "tests/support/lock_holder.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

LockHolder::LockHolder(const std::string& path, uint64_t offset, uint64_t length) {
  int down[2], up[2];
  if (pipe(down) != 0 || pipe(up) != 0) throw std::runtime_error("no pipe for the lock holder");
  pid = fork();
  if (pid < 0) throw std::runtime_error("no lock holder process");
  if (pid == 0) {
    // With this copy open, the child's read would never see end of file.
    close(down[1]);
    close(up[0]);
    const int fd = open(path.c_str(), O_RDWR);
    struct flock fl = {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = off_t(offset);
    fl.l_len = off_t(length);
    const char ready = (fd >= 0 && fcntl(fd, F_SETLK, &fl) == 0) ? 'L' : 'E';
    if (write(up[1], &ready, 1) != 1) _exit(1);
    char c;
    while (read(down[0], &c, 1) > 0) {
    }  // held until the parent closes its end
    _exit(0);
  }
  close(down[0]);
  close(up[1]);
  toChild = down[1];
  char ready = 0;
  const bool held = read(up[0], &ready, 1) == 1 && ready == 'L';
  close(up[0]);
  if (!held) {
    // The destructor does not run when a constructor throws.
    release();
    throw std::runtime_error("the lock holder could not lock " + path);
  }
}

void LockHolder::release() {
  if (toChild >= 0) close(toChild);
  toChild = -1;
  if (pid > 0) {
    int status = 0;
    waitpid(pid, &status, 0);
  }
  pid = -1;
}

LockHolder::~LockHolder() { release(); }

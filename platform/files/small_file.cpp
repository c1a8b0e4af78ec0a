/*
 * Reads a regular file into a string in one bounded pass and names the failure by the step that
 * met it: open, fstat or read.
 */
#include "platform/files/small_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/process/process.h"

SmallFileStatus SmallFileRead(const std::string& path, size_t maxBytes, std::string& contents, std::string& why) {
  contents.clear();
  why.clear();
  // O_NONBLOCK: opening a FIFO nobody writes to must not hold the door.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    why = std::strerror(errno);
    return errno == ENOENT || errno == ENOTDIR ? SmallFileStatus::Missing : SmallFileStatus::Unreadable;
  }
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    why = "not a regular file";
    return SmallFileStatus::NotRegular;
  }
  // With maxBytes 100 the buffer takes 101 bytes: got is 101 when the file is longer and at most
  // 100 when it fits.
  contents.resize(maxBytes + 1);
  size_t got = 0;
  while (got < contents.size()) {
    const ssize_t n = read(fd, contents.data() + got, contents.size() - got);
    if (n > 0) {
      got += size_t(n);
      continue;
    }
    if (n < 0 && errno == EINTR) {
      ProgramCheckTerminate();
      continue;
    }
    if (n < 0) {
      why = std::strerror(errno);
      close(fd);
      contents.clear();
      return SmallFileStatus::Unreadable;
    }
    break;
  }
  close(fd);
  // The buffer was sized for the largest case, so it is cut to the bytes that came.
  contents.resize(got);
  return SmallFileStatus::Read;
}

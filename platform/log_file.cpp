#include "platform/log_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/files.h"

int LogFileAppend(const std::string& path, std::string_view text) {
  // O_NONBLOCK: a FIFO nobody reads refuses at once instead of holding the door.
  const int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
  // Created when missing, so a missing name is a missing directory.
  if (fd < 0) return errno == ENOENT ? DosError::PathNotFound : DosErrorFromErrno(errno);
  const ssize_t written = write(fd, text.data(), text.size());
  const int error = written < 0 ? DosErrorFromErrno(errno) : DosError::None;
  close(fd);
  if (error != DosError::None) return error;
  return size_t(written) == text.size() ? DosError::None : DosError::DiskFull;
}

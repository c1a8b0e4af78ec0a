/*
 * Opens the log without blocking, writes the text in a single call and turns each way of failing
 * into a DOS error number.
 */
#include "platform/files/log_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/files/file_walk.h"
#include "platform/files/files.h"

int LogFileAppend(const std::string& path, std::string_view text, std::string& why) {
  // O_NONBLOCK: a FIFO nobody reads refuses at once instead of holding the door.
  int fd = -1;
  const int opened =
      FileOpenWalked(path, O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK, fd, why, /*anyKind=*/true);
  if (opened != DosError::None) return opened;
  const ssize_t written = write(fd, text.data(), text.size());
  // errno is read before close, which could overwrite it. A short write sets no errno and becomes
  // DiskFull below.
  const int error = written < 0 ? DosErrorFromErrno(errno) : DosError::None;
  close(fd);
  if (error != DosError::None) return error;
  return size_t(written) == text.size() ? DosError::None : DosError::DiskFull;
}

/*
 * Wraps the system calls for directories, files, paths and clocks that a call needs. The functions
 * stand alone and share only small helpers; those with an error argument return false and put a
 * sentence there, mostly with errno's text. Files are opened close-on-exec, so a program started
 * later does not inherit them.
 */
#include "platform/host/host_files.h"

#include <fcntl.h>
#include <ftw.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// Reads errno, so it must come before a close or another call that could change it.
std::string Why(const std::string& what) { return what + ": " + std::strerror(errno); }

bool WriteAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // A write of 0 bytes counts as failure, since trying again could go on forever.
    if (n <= 0) return false;
    done += size_t(n);
  }
  return true;
}

std::string TemporaryDirectory() {
  const char* dir = getenv("TMPDIR");
  return dir && *dir ? dir : "/tmp";
}

int RemoveEntry(const char* path, const struct stat*, int type, struct FTW*) {
  if (type == FTW_DP) rmdir(path);
  else unlink(path);
  // Returning 0 keeps nftw going, so one entry that cannot be removed does not save the rest.
  return 0;
}

}  // namespace

bool HostMakeDirectories(const std::string& path, std::string& error) {
  // "/a/b" makes "/a" at 2 and "/a/b" at 4. Starting at 1 skips the leading slash, which would
  // give an empty name.
  for (size_t at = 1; at <= path.size(); ++at) {
    if (at != path.size() && path[at] != '/') continue;
    const std::string part = path.substr(0, at);
    if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) {
      error = Why("cannot make " + part);
      return false;
    }
  }
  // EEXIST is also what mkdir says of a plain file with that name, so the result is checked to be
  // a directory.
  struct stat st;
  if (stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    error = path + " is not a directory";
    return false;
  }
  return true;
}

bool HostMakeScratchDirectory(std::string& path, std::string& error) {
  std::string name = TemporaryDirectory() + "/hingeway-host-XXXXXX";
  // mkdtemp fills in the X's in name itself, so path is set only after it succeeded.
  if (!mkdtemp(name.data())) {
    error = Why("cannot make a directory in " + TemporaryDirectory());
    return false;
  }
  path = name;
  return true;
}

// FTW_DEPTH hands over a directory after its contents, when rmdir can work. FTW_PHYS removes a
// symbolic link itself and does not enter its target.
void HostRemoveTree(const std::string& path) { nftw(path.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS); }

bool HostWriteFile(const std::string& path, const std::string& bytes, std::string& error) {
  // O_NOFOLLOW makes the open fail when the last part of the path is a symbolic link, instead of
  // writing to its target.
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) {
    error = Why("cannot write " + path);
    return false;
  }
  const bool written = WriteAll(fd, bytes);
  if (!written) error = Why("cannot write " + path);
  close(fd);
  return written;
}

bool HostWriteScratchFile(const std::string& prefix, const std::string& bytes, std::string& path,
                          std::string& error) {
  std::string name = TemporaryDirectory() + "/" + prefix + "-XXXXXX";
  const int fd = mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) {
    error = Why("cannot make a file in " + TemporaryDirectory());
    return false;
  }
  const bool written = WriteAll(fd, bytes);
  if (!written) error = Why("cannot write " + name);
  close(fd);
  // Set even when the write failed, because the file exists by then and the caller needs its name
  // to remove it.
  path = name;
  return written;
}

void HostRemoveFile(const std::string& path) { unlink(path.c_str()); }

bool HostReadFile(const std::string& path, size_t maxBytes, std::string& bytes, std::string& error) {
  // Not blocking on a FIFO; anything but a regular file is refused below.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    error = Why("cannot read " + path);
    return false;
  }
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || size_t(st.st_size) > maxBytes) {
    error = path + " is not a file of at most " + std::to_string(maxBytes) + " bytes";
    close(fd);
    return false;
  }
  bytes.clear();
  char buffer[65536];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = Why("cannot read " + path);
      close(fd);
      return false;
    }
    if (n == 0 || bytes.size() + size_t(n) > maxBytes) break;
    bytes.append(buffer, size_t(n));
  }
  close(fd);
  return true;
}

std::string HostAbsolutePath(const std::string& path) {
  char resolved[PATH_MAX];
  // realpath needs the path to exist. A missing "x/y" is joined to the current directory instead,
  // with its links and dots left as they are.
  if (realpath(path.c_str(), resolved)) return resolved;
  if (!path.empty() && path[0] == '/') return path;
  char here[PATH_MAX];
  return getcwd(here, sizeof here) ? std::string(here) + "/" + path : path;
}

int64_t HostNowMs() {
  timespec ts;
  // The monotonic clock does not jump when the system time is set. Its values serve to measure
  // intervals, not to tell the date.
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

int64_t HostUnixSeconds() { return int64_t(time(nullptr)); }

HostLocalDate HostLocalDateNow() {
  const time_t now = time(nullptr);
  struct tm t;
  localtime_r(&now, &t);
  // struct tm counts years from 1900 and months from 0, so both are shifted. The weekday stays as
  // it is, with 0 for Sunday.
  return HostLocalDate{t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_wday};
}

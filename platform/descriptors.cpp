#include "platform/descriptors.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

// /dev/tty stands for whatever our controlling terminal is.
bool IsControllingTerminalAlias(const struct stat& st) {
  return S_ISCHR(st.st_mode) && major(st.st_rdev) == 5 && minor(st.st_rdev) == 0;
}

bool SameFile(const struct stat& a, const struct stat& b) {
  if (S_ISCHR(a.st_mode) && S_ISCHR(b.st_mode)) return a.st_rdev == b.st_rdev;
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool SameAsStandard(const struct stat& st, int standard) {
  struct stat own;
  if (fstat(standard, &own) != 0) return false;
  return SameFile(st, own) || (IsControllingTerminalAlias(st) && isatty(standard));
}

bool IsStandard(const struct stat& st) {
  for (int fd = 0; fd <= 2; ++fd)
    if (SameAsStandard(st, fd)) return true;
  return false;
}

}  // namespace

bool DescriptorIsConnection(int fd) {
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0) return false;
  // A character device counts only as a terminal (a serial line): /dev/null is not a caller.
  return S_ISSOCK(st.st_mode) || (S_ISCHR(st.st_mode) && isatty(fd)) || S_ISFIFO(st.st_mode);
}

bool PathIsConnection(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return false;
  // Whether a character device is a terminal shows only once it is open;
  // the ones a caller can be on are serial lines and pseudo-terminals.
  return S_ISSOCK(st.st_mode) || S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode);
}

bool DescriptorIsStandard(int fd) {
  struct stat st;
  if (fd >= 0 && fd <= 2) return true;
  return fd >= 0 && fstat(fd, &st) == 0 && IsStandard(st);
}

bool PathIsStandard(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && IsStandard(st);
}

bool DescriptorSameAs(int fd, int standard) {
  struct stat st;
  return fd >= 0 && fstat(fd, &st) == 0 && SameAsStandard(st, standard);
}

bool PathSameAs(const std::string& path, int standard) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && SameAsStandard(st, standard);
}

StdioKind DescriptorKind(int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0) return StdioKind::Closed;
  if (S_ISSOCK(st.st_mode)) return StdioKind::Socket;
  if (S_ISFIFO(st.st_mode)) return StdioKind::Pipe;
  if (S_ISREG(st.st_mode)) return StdioKind::File;
  if (isatty(fd)) return StdioKind::Terminal;
  return StdioKind::Other;
}

/*
 * Records which descriptors were open when the process started, and tells from fstat and stat what
 * a descriptor or path is and whether it is the same as a standard one. Note takes the record and
 * fills closed slots among 0 to 2 with /dev/null. Queries about inheritance read that record, or
 * look at what is open now if none was taken yet. Questions of kind and identity examine the live
 * descriptor, so a recorded number is checked again before it is used.
 */
#include "platform/line/descriptors.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

namespace {

// /dev/tty stands for whatever our controlling terminal is.
bool IsControllingTerminalAlias(const struct stat& st) {
  // 5:0 is the number of /dev/tty itself, not of the terminal behind it, so comparing device
  // numbers alone would miss the match.
  return S_ISCHR(st.st_mode) && major(st.st_rdev) == 5 && minor(st.st_rdev) == 0;
}

bool SameFile(const struct stat& a, const struct stat& b) {
  // One terminal can be reached through different device nodes, so the device number decides here
  // and not the inode.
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

// The descriptors open when the process started, lowest first.
struct InheritedDescriptors {
  bool noted = false;
  std::vector<int> open;
  // Kept apart because, once a slot holds /dev/null, fstat can no longer show that it was closed.
  bool closedAtStart[3] = {false, false, false};
};
InheritedDescriptors inherited;

// /proc/self/fd lists exactly what is open; without /proc, the numbers up to
// a bound are asked one by one.
std::vector<int> OpenDescriptors() {
  std::vector<int> found;
  if (DIR* dir = opendir("/proc/self/fd")) {
    // The listing includes the descriptor opendir itself uses; recorded, its number would pass as
    // inherited when something of ours reused it later.
    const int own = dirfd(dir);
    while (const dirent* entry = readdir(dir)) {
      if (entry->d_name[0] == '.') continue;
      const int fd = std::atoi(entry->d_name);
      if (fd != own) found.push_back(fd);
    }
    closedir(dir);
    // readdir promises no order, and the binary searches on this list need an ascending one.
    std::sort(found.begin(), found.end());
    return found;
  }
  for (int fd = 0; fd < 1024; ++fd)
    if (fcntl(fd, F_GETFD) >= 0) found.push_back(fd);
  return found;
}

void Note() {
  // Taken before the slots are filled: with 1 closed at start, DescriptorInherited(1) stays false
  // although /dev/null is open there.
  inherited.open = OpenDescriptors();
  inherited.noted = true;
  for (int fd = 0; fd <= 2; ++fd) {
    inherited.closedAtStart[fd] = !std::binary_search(inherited.open.begin(), inherited.open.end(), fd);
    if (!inherited.closedAtStart[fd]) continue;
    // open gives the lowest free number: this one, as the lower ones are open.
    const int null = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    // Usually open already returned fd itself; closing it then would empty the slot again.
    if (null >= 0 && null != fd) {
      dup2(null, fd);
      close(null);
    }
  }
}

bool IsConnectedStreamSocket(int fd, std::string& why) {
  int type = 0, listening = 0;
  socklen_t size = sizeof type;
  if (getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &size) != 0 || type != SOCK_STREAM) {
    why = type == SOCK_DGRAM ? "a datagram socket" : "a socket that is no stream";
    return false;
  }
  size = sizeof listening;
  // Asked before the peer, since a listening socket has none either and would get the less exact
  // reason below.
  if (getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &size) == 0 && listening) {
    why = "a listening socket";
    return false;
  }
  sockaddr_storage peer{};
  socklen_t peerSize = sizeof peer;
  if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerSize) != 0) {
    why = "a socket not connected";
    return false;
  }
  return true;
}

}  // namespace

void DescriptorsNoteInherited() {
  if (!inherited.noted) Note();
}

void DescriptorsNoteInheritedAgain() { Note(); }

bool DescriptorInherited(int fd) {
  if (fd < 0) return false;
  if (!inherited.noted) return fcntl(fd, F_GETFD) >= 0;
  return std::binary_search(inherited.open.begin(), inherited.open.end(), fd);
}

bool DescriptorClosedAtStart(int fd) { return fd >= 0 && fd <= 2 && inherited.closedAtStart[fd]; }

std::string DescriptorNotConnectionWhy(int fd) {
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0) return "not open";
  std::string why;
  if (S_ISSOCK(st.st_mode)) return IsConnectedStreamSocket(fd, why) ? "" : why;
  // Either end of a pipe passes; its direction is not looked at here.
  if (S_ISFIFO(st.st_mode)) return "";
  // A character device counts only as a terminal (a serial line): /dev/null is not a caller.
  if (S_ISCHR(st.st_mode)) return isatty(fd) ? "" : "a device that is no terminal";
  if (S_ISDIR(st.st_mode)) return "a directory";
  return "a plain file";
}

bool DescriptorIsConnection(int fd) { return DescriptorNotConnectionWhy(fd).empty(); }

std::vector<int> InheritedSocketsBesideStdio(size_t most) {
  std::vector<int> found;
  const std::vector<int> open = inherited.noted ? inherited.open : OpenDescriptors();
  for (int fd : open) {
    if (found.size() >= most) break;
    struct stat st;
    std::string why;
    if (fd <= 2 || fstat(fd, &st) != 0 || !S_ISSOCK(st.st_mode) || !IsConnectedStreamSocket(fd, why)) continue;
    // A caller's socket on 0 and 1 with a copy on 5 gives no entry for 5. Copies of some other
    // socket, say on 6 and 7, are both listed.
    if (SameAsStandard(st, 0) || SameAsStandard(st, 1)) continue;
    found.push_back(fd);
  }
  return found;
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

// The start-up record is asked first: a slot filled with /dev/null would otherwise come out as
// Other instead of Closed.
StdioKind DescriptorKind(int fd) {
  struct stat st;
  if (DescriptorClosedAtStart(fd) || fstat(fd, &st) != 0) return StdioKind::Closed;
  if (S_ISSOCK(st.st_mode)) return StdioKind::Socket;
  if (S_ISFIFO(st.st_mode)) return StdioKind::Pipe;
  if (S_ISREG(st.st_mode)) return StdioKind::File;
  if (isatty(fd)) return StdioKind::Terminal;
  return StdioKind::Other;
}

/*
 * Reaches a file one path component at a time with openat, holding in a FileWalk an O_PATH
 * descriptor of the directory reached so far. FileWalkTo sets the state up and Walk moves it on;
 * FileWalkMayWrite and FileWalkOpen then work from where it ended, and FileWalkOpen walks again
 * when the name has changed in between. An error closes the held directory, but success leaves it
 * open, so the caller finishes with FileWalkEnd. FileOpenWalked runs the whole sequence.
 */
#include "platform/files/file_walk.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <deque>

#include "platform/files/files.h"

namespace {

constexpr int MaxLinks = 40;            // as many as the kernel follows in one path
constexpr size_t LinkTextMax = 4096;    // the longest path the kernel takes

// Empty parts are dropped, so "/a//b/" gives a and b, and "/" gives nothing. "." and ".." are kept
// for Walk to deal with.
std::deque<std::string> Components(const std::string& path) {
  std::deque<std::string> parts;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    if (end > start) parts.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

std::string OwnerName(uid_t uid) {
  passwd entry, *found = nullptr;
  char buffer[1024];
  // Without a usable passwd entry, or with one too large for the buffer, the number is shown
  // instead, as in "user 1000".
  if (getpwuid_r(uid, &entry, buffer, sizeof buffer, &found) == 0 && found) return found->pw_name;
  return "user " + std::to_string(uid);
}

int Fail(FileWalk& w, int error) {
  FileWalkEnd(w);
  return error;
}

int Refuse(FileWalk& w, std::string why) {
  w.why = std::move(why);
  return Fail(w, DosError::AccessDenied);
}

int NotRegular(FileWalk& w, mode_t type) {
  return Refuse(w, "Refused: " + w.name + " is " + FileTypeWords(type) + ", not a regular file");
}

int StartAt(FileWalk& w, const char* where) {
  const int dir = open(where, O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return Fail(w, DosErrorFromErrno(errno));
  if (w.directory >= 0) close(w.directory);
  w.directory = dir;
  return DosError::None;
}

// A link's target, read through the descriptor it was judged by.
int ReadLink(FileWalk& w, int link, std::string& to) {
  char text[LinkTextMax];
  const ssize_t n = readlinkat(link, "", text, sizeof text);
  if (n < 0) return Fail(w, DosErrorFromErrno(errno));
  // readlinkat does not report a cut, so a full buffer may hold only part of the target: 4095
  // bytes pass, 4096 are refused.
  if (n == 0 || size_t(n) >= sizeof text) return Fail(w, DosError::AccessDenied);
  to.assign(text, size_t(n));
  return DosError::None;
}

// Goes on from the directory reached through the names in rest.
int Walk(FileWalk& w, std::deque<std::string> rest) {
  // The result is reset, but links, link and target stay, so the link limit and the rule on
  // missing targets still hold when FileWalkOpen walks again.
  w.found = false;
  w.name.clear();
  w.type = 0;
  while (!rest.empty()) {
    const std::string part = rest.front();
    rest.pop_front();
    const bool last = rest.empty();
    if (part == "." && !last) continue;
    const int fd = openat(w.directory, part.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
      const int err = errno;
      // Only the last name may be missing. The walk then succeeds with found false and the
      // directory still open, ready for a file to be made in it.
      if (err == ENOENT && last) {
        w.name = part;  // not there (yet)
        return DosError::None;
      }
      return Fail(w, err == ENOENT || err == ENOTDIR ? DosError::PathNotFound : DosErrorFromErrno(err));
    }
    struct stat st;
    if (fstat(fd, &st) != 0) {
      const int err = errno;
      close(fd);
      return Fail(w, DosErrorFromErrno(err));
    }
    if (S_ISLNK(st.st_mode)) {
      // Another user who may write the directory could point it anywhere.
      if (st.st_uid != geteuid() && st.st_uid != 0) {
        close(fd);
        return Refuse(w, "Refused: " + part + " is a symbolic link owned by " + OwnerName(st.st_uid) +
                             "; only your own links and root's are followed");
      }
      if (++w.links > MaxLinks) {
        close(fd);
        return Refuse(w, "Refused: " + w.target + " goes through too many symbolic links");
      }
      std::string to;
      const int error = ReadLink(w, fd, to);
      close(fd);
      if (error != DosError::None) return error;
      // In a chain where a leads to b and b to c, this stays a, the name FileWalkMayWrite reports.
      if (last && w.link.empty()) w.link = part;
      const std::deque<std::string> more = Components(to);
      // The target's parts go before the names still to come: with c left and a link to "x/y", the
      // walk goes on through x, y, c. A relative target needs no new start, as w.directory is
      // still the directory holding the link.
      rest.insert(rest.begin(), more.begin(), more.end());
      if (rest.empty()) return Fail(w, DosError::AccessDenied);  // the root: a directory
      if (to[0] == '/')
        if (const int e = StartAt(w, "/")) return e;
      continue;
    }
    if (last) {
      close(fd);
      w.name = part;
      w.found = true;
      w.type = st.st_mode & S_IFMT;
      return DosError::None;
    }
    if (!S_ISDIR(st.st_mode)) {
      close(fd);
      return Fail(w, DosError::PathNotFound);
    }
    close(w.directory);
    w.directory = fd;
  }
  return Fail(w, DosError::AccessDenied);  // the root: a directory
}

}  // namespace

std::string FileTypeWords(mode_t type) {
  switch (type & S_IFMT) {
    case S_IFDIR: return "a directory";
    case S_IFIFO: return "a FIFO";
    case S_IFSOCK: return "a socket";
    case S_IFCHR:
    case S_IFBLK: return "a device";
    case S_IFLNK: return "a symbolic link";
    default: return "no regular file";
  }
}

int FileWalkTo(FileWalk& w, const std::string& path) {
  // The old descriptor is closed before the fresh FileWalk overwrites its number, or it would
  // leak.
  FileWalkEnd(w);
  w = FileWalk{};
  w.target = path;
  if (path.empty()) return DosError::FileNotFound;
  if (const int error = StartAt(w, path[0] == '/' ? "/" : ".")) return error;
  return Walk(w, Components(path));
}

int FileWalkMayWrite(FileWalk& w, bool anyKind) {
  if (!w.found && !w.link.empty())
    return Refuse(w, "Refused: " + w.link + " is a symbolic link to a file that does not exist; a link is never "
                     "followed to create one");
  if (w.found && w.type == S_IFDIR) return Fail(w, DosError::AccessDenied);
  if (w.found && w.type != S_IFREG && !anyKind) return NotRegular(w, w.type);
  return DosError::None;
}

int FileWalkOpen(FileWalk& w, int flags, int& fd, bool anyKind) {
  fd = -1;
  // Each look again follows a change someone made meanwhile; as many as
  // links may be followed, then it is given up.
  for (int looks = 0;; ++looks) {
    if (w.directory < 0) return DosError::FileNotOpen;
    if (!w.found && !(flags & O_CREAT)) return Fail(w, DosError::FileNotFound);
    if (const int error = FileWalkMayWrite(w, anyKind)) return error;
    // O_NONBLOCK: a FIFO put there meanwhile must not hold the program.
    const int opened =
        openat(w.directory, w.name.c_str(), flags | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
    if (opened < 0) {
      const int err = errno;
      // A link took the name since it was looked at (ELOOP), or the file went away.
      if ((err == ELOOP || (err == ENOENT && w.found)) && looks < MaxLinks) {
        // O_NOFOLLOW made the open fail on a link, so Walk judges that link from the directory
        // still held and moves w to where it leads before the next try.
        if (const int error = Walk(w, {w.name})) return error;
        continue;
      }
      if (err == ENOENT) return Fail(w, w.found ? DosError::FileNotFound : DosError::PathNotFound);
      return Fail(w, DosErrorFromErrno(err));
    }
    struct stat st {};
    // What the walk saw may be out of date by now, so the type is asked of the descriptor really
    // opened.
    if (fstat(opened, &st) != 0) {
      const int err = errno;
      close(opened);
      return Fail(w, DosErrorFromErrno(err));
    }
    if (S_ISDIR(st.st_mode) || (!anyKind && !S_ISREG(st.st_mode))) {
      close(opened);
      return S_ISDIR(st.st_mode) ? Fail(w, DosError::AccessDenied) : NotRegular(w, st.st_mode);
    }
    if (!(flags & O_NONBLOCK)) fcntl(opened, F_SETFL, fcntl(opened, F_GETFL) & ~O_NONBLOCK);
    fd = opened;
    return DosError::None;
  }
}

void FileWalkEnd(FileWalk& w) {
  if (w.directory >= 0) close(w.directory);
  w.directory = -1;
}

// When the walk itself fails, fd is left untouched; the caller must have set it to -1 before, as
// OpenWith does by closing first.
int FileOpenWalked(const std::string& path, int flags, int& fd, std::string& why, bool anyKind) {
  FileWalk w;
  int error = FileWalkTo(w, path);
  if (error == DosError::None) error = FileWalkOpen(w, flags, fd, anyKind);
  why = w.why;
  FileWalkEnd(w);
  return error;
}

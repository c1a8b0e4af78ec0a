#include "platform/file_rewrite.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <deque>

namespace {

constexpr int MaxLinks = 40;  // as many as the kernel follows in one path
constexpr size_t WorkSuffix = 6;  // ".TMBLR.CFG." and six letters or digits
constexpr char WorkLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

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
  if (getpwuid_r(uid, &entry, buffer, sizeof buffer, &found) == 0 && found) return found->pw_name;
  return "user " + std::to_string(uid);
}

int OpenDirectory(int at, const char* name) { return openat(at, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC); }

// Finds the directory and name of the file path names, one component at a
// time from the current directory (or the root), so no link is followed
// unchecked: a symbolic link on the way is followed only when it is ours or
// root's, and a link is never followed to where no file is (a new file would
// be made wherever it points). Errors are DOS errors; r.why says more.
int Walk(FileRewrite& r, const std::string& path) {
  std::deque<std::string> rest = Components(path);
  int dir = OpenDirectory(AT_FDCWD, path[0] == '/' ? "/" : ".");
  if (dir < 0) return DosErrorFromErrno(errno);
  int links = 0;
  std::string link;  // the link the file's name came from, if it did
  std::string name;
  const auto fail = [&](int error) {
    close(dir);
    return error;
  };
  while (!rest.empty()) {
    const std::string part = rest.front();
    rest.pop_front();
    const bool last = rest.empty();
    if (part == "." && !last) continue;
    struct stat st;
    if (fstatat(dir, part.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      const int err = errno;
      if (err != ENOENT || !last) return fail(err == ENOENT || err == ENOTDIR ? DosError::PathNotFound
                                                                               : DosErrorFromErrno(err));
      if (!link.empty()) {
        r.why = "Refused: " + link + " is a symbolic link to a file that does not exist; a link is never "
                "followed to create one";
        return fail(DosError::AccessDenied);
      }
      name = part;  // a new file
      break;
    }
    if (!S_ISLNK(st.st_mode)) {
      if (last) {
        name = part;
        break;
      }
      if (!S_ISDIR(st.st_mode)) return fail(DosError::PathNotFound);
      const int next = OpenDirectory(dir, part.c_str());
      if (next < 0) return fail(DosErrorFromErrno(errno));
      close(dir);
      dir = next;
      continue;
    }
    if (st.st_uid != geteuid() && st.st_uid != 0) {
      r.why = "Refused: " + part + " is a symbolic link owned by " + OwnerName(st.st_uid) +
              "; only your own links and root's are followed";
      return fail(DosError::AccessDenied);
    }
    if (++links > MaxLinks) {
      r.why = "Refused: " + r.target + " goes through too many symbolic links";
      return fail(DosError::AccessDenied);
    }
    std::string to(size_t(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
    const ssize_t n = readlinkat(dir, part.c_str(), to.data(), to.size());
    if (n < 0) return fail(DosErrorFromErrno(errno));
    if (size_t(n) >= to.size()) return fail(DosError::AccessDenied);  // changed while we looked
    to.resize(size_t(n));
    if (last && link.empty()) link = part;
    const std::deque<std::string> more = Components(to);
    rest.insert(rest.begin(), more.begin(), more.end());
    if (to.empty() || rest.empty()) return fail(DosError::AccessDenied);
    if (to[0] == '/') {
      close(dir);
      dir = OpenDirectory(AT_FDCWD, "/");
      if (dir < 0) return DosErrorFromErrno(errno);
    }
  }
  if (name.empty()) return fail(DosError::AccessDenied);  // the root: a directory
  r.directory = dir;
  r.name = name;
  return DosError::None;
}

// A hidden name beside the file, of a kind no other writer picks.
std::string WorkName(const FileRewrite& r) {
  uint8_t random[WorkSuffix];
  if (getrandom(random, sizeof random, 0) != ssize_t(sizeof random))
    for (size_t i = 0; i < WorkSuffix; ++i) random[i] = uint8_t((getpid() >> i) + i * 37);
  std::string name = "." + r.name + ".";
  for (uint8_t b : random) name += WorkLetters[b % (sizeof WorkLetters - 1)];
  return name;
}

// Makes the new file beside the old one, locked for as long as it is open: a
// work file nobody holds a lock on is one a killed setup left behind.
int MakeWorkFile(const FileRewrite& r, std::string& workName) {
  for (int tries = 0; tries < 100; ++tries) {
    workName = WorkName(r);
    const int fd = openat(r.directory, workName.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) return -errno;
    flock(fd, LOCK_EX);
    // Taken away as stale between its making and its lock: make another.
    struct stat st;
    if (fstat(fd, &st) == 0 && st.st_nlink > 0) return fd;
    close(fd);
  }
  return -EEXIST;
}

bool IsWorkName(const FileRewrite& r, const std::string& name) {
  const std::string prefix = "." + r.name + ".";
  if (name.size() != prefix.size() + WorkSuffix || name.compare(0, prefix.size(), prefix) != 0) return false;
  for (size_t i = prefix.size(); i < name.size(); ++i)
    if (std::string_view(WorkLetters).find(name[i]) == std::string_view::npos) return false;
  return true;
}

// Removes the work files an earlier setup of ours was killed before it could
// take away: our own plain files of the work files' names that no running
// setup holds locked.
void RemoveStaleWorkFiles(const FileRewrite& r) {
  const int listing = openat(r.directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listing < 0) return;
  DIR* d = fdopendir(listing);
  if (!d) {
    close(listing);
    return;
  }
  while (const dirent* e = readdir(d)) {
    const std::string name = e->d_name;
    if (!IsWorkName(r, name)) continue;
    struct stat named, held;
    const auto ours = [](const struct stat& st) {
      return S_ISREG(st.st_mode) && st.st_uid == geteuid() && st.st_nlink == 1;
    };
    if (fstatat(r.directory, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 || !ours(named)) continue;
    const int fd = openat(r.directory, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    // Still the file looked at, and nobody holds it: then it is a leftover.
    if (fstat(fd, &held) == 0 && ours(held) && held.st_dev == named.st_dev && held.st_ino == named.st_ino &&
        flock(fd, LOCK_EX | LOCK_NB) == 0)
      unlinkat(r.directory, name.c_str(), 0);
    close(fd);
  }
  closedir(d);
}

// The new file gets what the old one had; a new name gets what creating it
// would have given.
void TakeOverModes(int fd, const struct stat* old) {
  if (old) {
    // Giving the file to another owner takes root's rights; without them it stays ours.
    [[maybe_unused]] const int owned = fchown(fd, old->st_uid, old->st_gid);
    fchmod(fd, old->st_mode & 07777);
  } else {
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
  }
}

int OpenOld(const FileRewrite& r) {
  return openat(r.directory, r.name.c_str(), O_WRONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
}

}  // namespace

int RewriteBegin(FileRewrite& r, std::string_view dosPath) {
  RewriteAbandon(r);
  r = FileRewrite{};
  r.target = ResolveDosPath(dosPath);
  if (r.target.empty()) return DosError::FileNotFound;
  if (const int error = Walk(r, r.target)) return error;
  struct stat old;
  r.existed = fstatat(r.directory, r.name.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0;
  if (r.existed) {
    if (S_ISDIR(old.st_mode)) return DosError::AccessDenied;
    if (!(old.st_mode & 0222)) {
      r.why = "Refused: " + r.name + " is read-only";
      return DosError::AccessDenied;
    }
    // Tried for writing now, as creating it would: a file closed to us is refused.
    const int fd = OpenOld(r);
    if (fd < 0) return DosErrorFromErrno(errno);
    close(fd);
  }
  RemoveStaleWorkFiles(r);
  // A new file beside it is tried now, so a name that cannot be written fails
  // before anything is asked; it is made for good only at the end.
  int err = EACCES;
  if (!r.existed || S_ISREG(old.st_mode)) {
    std::string workName;
    const int fd = MakeWorkFile(r, workName);
    err = fd < 0 ? -fd : 0;
    if (fd >= 0) {
      unlinkat(r.directory, workName.c_str(), 0);
      close(fd);
    }
  }
  if (err == 0) return DosError::None;
  if (r.existed && (err == EACCES || err == EPERM || err == EROFS)) {
    // Only the directory is closed to us (or the file is no plain file): the
    // old file is written over when finished.
    const int fd = OpenOld(r);
    if (fd < 0) return DosErrorFromErrno(errno);
    r.file.fd = fd;
    r.file.path = r.target;
    r.inPlace = true;
    return DosError::None;
  }
  // A directory that is not there: what DOS calls a path not found.
  return err == ENOENT ? DosError::PathNotFound : DosErrorFromErrno(err);
}

void RewriteWrite(FileRewrite& r, std::string_view text) { r.text += text; }

int RewriteFinish(FileRewrite& r) {
  if (r.directory < 0) return DosError::FileNotOpen;
  std::string workName;
  if (!r.inPlace) {
    const int fd = MakeWorkFile(r, workName);
    if (fd < 0) {
      const int error = -fd == ENOENT ? DosError::PathNotFound : DosErrorFromErrno(-fd);
      RewriteAbandon(r);
      return error;
    }
    struct stat old;
    TakeOverModes(fd, fstatat(r.directory, r.name.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0 ? &old : nullptr);
    r.file.fd = fd;
    r.file.path = r.target;
  }
  int error = FileWrite(r.file, r.text.data(), r.text.size());
  // Written over in place: what the old file had beyond the new text goes.
  if (error == DosError::None && r.inPlace && ftruncate(r.file.fd, off_t(r.text.size())) != 0 && errno != EINVAL)
    error = DosErrorFromErrno(errno);
  if (error == DosError::None && fsync(r.file.fd) != 0 && errno != EINVAL) error = DosErrorFromErrno(errno);
  // Renamed while still open and locked, so no other setup takes it for stale.
  if (error == DosError::None && !workName.empty() &&
      renameat(r.directory, workName.c_str(), r.directory, r.name.c_str()) != 0)
    error = DosErrorFromErrno(errno);
  else if (error == DosError::None)
    workName.clear();
  if (!workName.empty()) unlinkat(r.directory, workName.c_str(), 0);
  const int closed = FileClose(r.file);
  if (error == DosError::None) error = closed;
  RewriteAbandon(r);
  return error;
}

void RewriteAbandon(FileRewrite& r) {
  if (r.file.isOpen()) FileClose(r.file);
  if (r.directory >= 0) close(r.directory);
  r.directory = -1;
  r.text.clear();
}

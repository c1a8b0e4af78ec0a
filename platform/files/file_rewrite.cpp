#include "platform/files/file_rewrite.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/files/file_walk.h"

namespace {

constexpr size_t WorkSuffix = 6;  // ".TMBLR.CFG." and six letters or digits
constexpr char WorkLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

// Finds the directory and name of the file path names by the link rule:
// never through another user's link, never through a link to no file.
int Walk(FileRewrite& r, const std::string& path) {
  FileWalk walk;
  int error = FileWalkTo(walk, path);
  if (error == DosError::None) error = FileWalkMayWrite(walk);
  r.why = walk.why;
  if (error != DosError::None) {
    FileWalkEnd(walk);
    return error;
  }
  r.directory = walk.directory;
  r.name = walk.name;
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

// The new file gets what the old one had; a new name (or a name something
// else than a file has taken meanwhile) gets what creating it would have
// given.
void TakeOverModes(int fd, const struct stat* old) {
  if (old && S_ISREG(old->st_mode)) {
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

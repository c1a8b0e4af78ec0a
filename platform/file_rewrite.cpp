#include "platform/file_rewrite.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace {

std::string DirectoryOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The file a path names in the end: symbolic links followed, a relative one
// from its own directory, so a rewrite goes to the link's target and the
// sysop's link stays. A target that does not exist yet is where the new file
// goes. Errors are errno values.
int FollowLinks(std::string& path) {
  for (int depth = 0; depth < 40; ++depth) {  // as deep as the kernel follows
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return 0;
    std::string link(size_t(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
    const ssize_t n = readlink(path.c_str(), link.data(), link.size());
    if (n < 0) return errno;
    if (size_t(n) >= link.size()) return ENAMETOOLONG;  // changed while we looked
    link.resize(size_t(n));
    path = link[0] == '/' ? link : DirectoryOf(path) + "/" + link;
  }
  return ELOOP;
}

// The new file beside the target, hidden and of a name no other writer picks.
int MakeWorkFile(FileRewrite& r) {
  std::string name = DirectoryOf(r.target) + "/." + BaseOf(r.target) + ".XXXXXX";
  const int fd = mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) return errno;
  r.workPath = name;
  r.file.fd = fd;
  r.file.path = name;
  return 0;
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

}  // namespace

int RewriteBegin(FileRewrite& r, std::string_view dosPath) {
  RewriteAbandon(r);
  r = FileRewrite{};
  r.target = ResolveDosPath(dosPath);
  if (r.target.empty()) return DosError::FileNotFound;
  if (const int err = FollowLinks(r.target)) return DosErrorFromErrno(err);
  struct stat old;
  r.existed = stat(r.target.c_str(), &old) == 0;
  if (r.existed) {
    if (S_ISDIR(old.st_mode)) return DosError::AccessDenied;
    // Tried for writing now, as creating it would: a read-only file is refused.
    const int fd = open(r.target.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return DosErrorFromErrno(errno);
    close(fd);
  }
  const int err = !r.existed || S_ISREG(old.st_mode) ? MakeWorkFile(r) : EACCES;
  if (err == 0) {
    TakeOverModes(r.file.fd, r.existed ? &old : nullptr);
    return DosError::None;
  }
  if (r.existed && (err == EACCES || err == EPERM || err == EROFS)) {
    // Only the directory is closed to us (or the file is no plain file): the
    // old file is written over when finished.
    const int fd = open(r.target.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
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
  int error = FileWrite(r.file, r.text.data(), r.text.size());
  // Written over in place: what the old file had beyond the new text goes.
  if (error == DosError::None && r.inPlace && ftruncate(r.file.fd, off_t(r.text.size())) != 0 && errno != EINVAL)
    error = DosErrorFromErrno(errno);
  if (error == DosError::None && fsync(r.file.fd) != 0 && errno != EINVAL) error = DosErrorFromErrno(errno);
  const int closed = FileClose(r.file);
  if (error == DosError::None) error = closed;
  if (error == DosError::None && !r.workPath.empty() && rename(r.workPath.c_str(), r.target.c_str()) != 0)
    error = DosErrorFromErrno(errno);
  if (error == DosError::None) r.workPath.clear();
  RewriteAbandon(r);
  return error;
}

void RewriteAbandon(FileRewrite& r) {
  if (r.file.isOpen()) FileClose(r.file);
  if (!r.workPath.empty()) unlink(r.workPath.c_str());
  r.workPath.clear();
  r.text.clear();
}

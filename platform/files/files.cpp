/*
 * Offers file access by DOS path and DOS error number on top of Linux calls. Names go through
 * ResolveDosPath; the opening functions then meet in OpenWith, which hands reading to OpenToRead
 * and writing to FileOpenWalked, and the descriptor is kept in a DosFile for the calls that read,
 * write, seek and lock. Failures are returned as numbers until IoCheck turns one into the end of
 * the program through RunTimeError. The text reader buffers a DosFile and calls IoCheck itself on
 * a read error. A DosFile has no destructor, so whoever opens one must close it.
 */
#include "platform/files/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <time.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <vector>

#include "platform/files/file_walk.h"
#include "platform/platform.h"
#include "platform/process/process.h"
#include "platform/terminal/console.h"

std::string DosErrorText(int error) {
  switch (error) {
    case 2: return "File not found";
    case 3: return "Path not found";
    case 4: return "Too many open files";
    case 5: return "File access denied";
    case 6: return "Invalid file handle";
    case 8: return "Not enough memory";
    case 19: return "Disk is write-protected";
    case 30: return "Read fault";
    case 32: return "Sharing violation";
    case 33: return "Lock violation";
    case 39: return "Disk full";
    case 100: return "Disk read error";
    case 101: return "Disk write error";
    case 103: return "File not open";
    case 104: return "File not open for input";
    case 105: return "File not open for output";
    case 106: return "Invalid numeric format";
    default: return "I/O error";
  }
}

// Several errno values share one DOS number, and one not listed becomes access denied, so the
// result is never None for a real failure. Call it before anything that may change errno.
int DosErrorFromErrno(int err) {
  switch (err) {
    case 0: return DosError::None;
    case ENOENT: return DosError::FileNotFound;
    case ENOTDIR: return DosError::PathNotFound;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EEXIST: return DosError::AccessDenied;
    case EROFS: return DosError::WriteProtected;
    case EMFILE:
    case ENFILE: return DosError::TooManyOpenFiles;
    case EBADF: return DosError::InvalidHandle;
    case ENOMEM: return DosError::NotEnoughMemory;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return DosError::DiskFull;
    case EIO: return DosError::ReadFault;
    case EDEADLK:
    case ENOLCK: return DosError::LockViolation;
    default: return DosError::AccessDenied;
  }
}

namespace {

// lstat looks at the name itself, so a symbolic link counts as existing even when its target is
// gone. ResolveDosPath then keeps that name, and the open decides what to do about the link.
bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// Finds a name in a directory in any letter case; empty when there is none.
std::string FindFolded(const std::string& dir, const std::string& name) {
  DIR* d = opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return {};
  std::string found;
  // The first match wins. If two names differ only in letter case and neither is the exact
  // spelling, the order readdir gives them decides.
  while (dirent* e = readdir(d)) {
    if (strcasecmp(e->d_name, name.c_str()) == 0) {
      found = e->d_name;
      break;
    }
  }
  closedir(d);
  return found;
}

}  // namespace

// The whole path is tried as given first, and the directories are searched only when that fails.
// With data/users.dat on disk, "DATA\Users.dat" becomes "DATA/Users.dat", then DATA is found as
// data and Users.dat as users.dat. A part found in no spelling stays as written, so a new file
// gets the caller's letter case.
std::string ResolveDosPath(std::string_view dosPath) {
  std::string path(dosPath);
  for (char& c : path)
    if (c == '\\') c = '/';
  if (path.empty() || Exists(path)) return path;
  // Walk the components; keep the exact spelling where it exists.
  std::string resolved;
  size_t start = 0;
  if (path[0] == '/') {
    resolved = "/";
    start = 1;
  }
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    std::string part = path.substr(start, end - start);
    if (!part.empty()) {
      std::string candidate = resolved + part;
      if (!Exists(candidate) && part != "." && part != "..") {
        std::string folded = FindFolded(resolved, part);
        if (!folded.empty()) candidate = resolved + folded;
      }
      resolved = candidate;
      // The slash is added only where the path had one after this part; empty parts are skipped,
      // so doubled slashes shrink to one.
      if (end < path.size()) resolved += '/';
    }
    start = end + 1;
  }
  return resolved;
}

namespace {

// For a directory, trouble and why stay empty and only the number is returned; for other types
// both are filled for the caller's message.
int NotAFile(DosFile& file, mode_t type) {
  // A directory opens on Linux, but no DOS program could read it: access
  // denied, and missing where a file is looked for, as ever.
  if ((type & S_IFMT) == S_IFDIR) return DosError::AccessDenied;
  file.trouble = FileTypeWords(type) + ", not a regular file";
  file.why = "Refused: " + file.path + " is " + file.trouble;
  return DosError::AccessDenied;
}

// Read only: any link is followed, but nothing that is not a regular file
// is opened (a FIFO's open would wait for a writer, a device's may do
// something of its own), nor read from should one be put there meanwhile.
int OpenToRead(DosFile& file) {
  struct stat st;
  // Asked before opening, because the open alone can already act on a device. The fstat below asks
  // again, since the name may have changed in between.
  if (stat(file.path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return NotAFile(file, st.st_mode);
  const int fd = open(file.path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    const int err = errno;
    int error = DosErrorFromErrno(err);
    if (err == EACCES || err == EPERM) file.trouble = "permission denied";
    // DOS reports a missing directory as "path not found".
    if (error == DosError::FileNotFound) {
      const size_t slash = file.path.rfind('/');
      // Only a path with a slash past its first character is checked: "data/x" with no data
      // directory gives path not found, while "x" or "/x" stays file not found.
      if (slash != std::string::npos && slash > 0 && !Exists(file.path.substr(0, slash)))
        error = DosError::PathNotFound;
    }
    return error;
  }
  if (fstat(fd, &st) != 0) {
    const int err = errno;
    close(fd);
    return DosErrorFromErrno(err);
  }
  if (!S_ISREG(st.st_mode)) {
    close(fd);
    return NotAFile(file, st.st_mode);
  }
  // O_NONBLOCK was needed only for the open; the other status flags are kept.
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  file.fd = fd;
  return DosError::None;
}

// Anything left from an earlier use of the DosFile is cleared first. Closing sets fd to -1, which
// must hold if the open fails, and the lock patience starts again at zero.
int OpenWith(DosFile& file, std::string_view dosPath, int flags) {
  if (file.isOpen()) FileClose(file);
  file.path = ResolveDosPath(dosPath);
  file.lockWaitedMs = 0;
  file.trouble.clear();
  file.why.clear();
  if (file.path.empty()) return DosError::FileNotFound;
  if ((flags & O_ACCMODE) == O_RDONLY) return OpenToRead(file);
  return FileOpenWalked(file.path, flags, file.fd, file.why);
}

}  // namespace

int FileOpen(DosFile& file, std::string_view dosPath, int openMode) {
  int flags = O_RDONLY;
  // Only the access bits count here and the sharing bits are dropped: SharedReadWrite, 0x42, gives
  // 2 and so O_RDWR. Values 3 to 7 fall back to reading only.
  switch (openMode & 7) {
    case 1: flags = O_WRONLY; break;
    case 2: flags = O_RDWR; break;
    default: break;
  }
  return OpenWith(file, dosPath, flags);
}

int FileCreate(DosFile& file, std::string_view dosPath) {
  return OpenWith(file, dosPath, O_RDWR | O_CREAT | O_TRUNC);
}

int FileOpenOrCreate(DosFile& file, std::string_view dosPath) {
  return OpenWith(file, dosPath, O_RDWR | O_CREAT);
}

// Goes on after short reads until count bytes are there or the file ends. Reaching the end is no
// error, so the caller has to compare got with count; after a failure got still tells how many
// bytes arrived.
int FileRead(DosFile& file, void* buffer, size_t count, size_t& got) {
  got = 0;
  if (!file.isOpen()) return DosError::FileNotOpen;
  auto* out = static_cast<unsigned char*>(buffer);
  while (got < count) {
    const ssize_t n = read(file.fd, out + got, count - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      return DosErrorFromErrno(errno);
    }
    if (n == 0) break;
    got += size_t(n);
  }
  return DosError::None;
}

int FileWrite(DosFile& file, const void* buffer, size_t count) {
  if (!file.isOpen()) return DosError::FileNotOpen;
  // A write the disk cannot hold whole is taken back where it grew the file,
  // so a full disk never leaves a torn record behind.
  struct stat before {};
  const off_t start = lseek(file.fd, 0, SEEK_CUR);
  // Where the position or size cannot be told, as on a pipe, known is false and nothing is taken
  // back.
  const bool known = start >= 0 && fstat(file.fd, &before) == 0;
  const auto* in = static_cast<const unsigned char*>(buffer);
  size_t done = 0;
  auto fail = [&](int error) {
    // With 100 bytes in the file and a write at 100 that fails after 40, 140 is past 100, so the
    // file is cut to 100 and the position returns to 100. From position 80 the cut is also at 100:
    // bytes 80 to 99 are already overwritten and stay so.
    if (done > 0 && known && start + off_t(done) > before.st_size) {
      if (ftruncate(file.fd, std::max(before.st_size, start)) == 0) lseek(file.fd, start, SEEK_SET);
    }
    return error;
  };
  while (done < count) {
    const ssize_t n = write(file.fd, in + done, count - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(DosErrorFromErrno(errno));
    }
    // A write that takes nothing without an error would loop forever here, so it counts as a full
    // disk.
    if (n == 0) return fail(DosError::DiskFull);
    done += size_t(n);
  }
  return DosError::None;
}

// Going past the end succeeds and does not change the file's size; only a later write there makes
// it grow.
int FileSeek(DosFile& file, uint64_t position) {
  if (!file.isOpen()) return DosError::FileNotOpen;
  if (lseek(file.fd, off_t(position), SEEK_SET) < 0) return DosErrorFromErrno(errno);
  return DosError::None;
}

int FileSize(DosFile& file, uint64_t& size) {
  size = 0;
  if (!file.isOpen()) return DosError::FileNotOpen;
  struct stat st;
  if (fstat(file.fd, &st) != 0) return DosErrorFromErrno(errno);
  size = uint64_t(st.st_size);
  return DosError::None;
}

// fd is given up even when close reports an error, so a second call returns FileNotOpen and cannot
// close a number reused since. Closing also drops the fcntl locks this process has on the file,
// including those taken through another descriptor.
int FileClose(DosFile& file) {
  if (!file.isOpen()) return DosError::FileNotOpen;
  const int r = close(file.fd);
  file.fd = -1;
  return r == 0 ? DosError::None : DosErrorFromErrno(errno);
}

int FileTruncate(DosFile& file, uint64_t size) {
  if (!file.isOpen()) return DosError::FileNotOpen;
  for (;;) {
    if (ftruncate(file.fd, off_t(size)) == 0) return DosError::None;
    if (errno != EINTR) return DosErrorFromErrno(errno);
  }
}

bool FileStillNamed(const DosFile& file, std::string_view dosPath) {
  if (!file.isOpen()) return false;
  struct stat opened, named;
  const std::string path = ResolveDosPath(dosPath);
  // Device and inode together identify a file, so one replaced by renaming another over it is
  // noticed even when the contents are equal. stat follows links, so a name that is a link is
  // compared by its target.
  return fstat(file.fd, &opened) == 0 && stat(path.c_str(), &named) == 0 && opened.st_dev == named.st_dev &&
         opened.st_ino == named.st_ino;
}

bool FileLastChange(std::string_view dosPath, std::string& date, uint64_t& size) {
  struct stat st;
  const std::string path = ResolveDosPath(dosPath);
  // On false, date and size keep what the caller had in them.
  if (path.empty() || stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  struct tm local {};
  const time_t when = st.st_mtim.tv_sec;
  if (!localtime_r(&when, &local)) return false;
  char text[48];  // room for any int the fields may hold
  // tm_year counts from 1900 and tm_mon from 0, so 99 and 0 are written as 1999 and 01.
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
  date = text;
  size = uint64_t(st.st_size);
  return true;
}

// unlink removes the name itself: for a symbolic link the link goes and its target stays.
int FileDelete(std::string_view dosPath) {
  const std::string path = ResolveDosPath(dosPath);
  if (unlink(path.c_str()) != 0) return DosErrorFromErrno(errno);
  return DosError::None;
}

bool FileFound(std::string_view dosPath) {
  struct stat st;
  const std::string path = ResolveDosPath(dosPath);
  return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string FileCurrentDirectory() {
  std::vector<char> buffer(4096);
  return getcwd(buffer.data(), buffer.size()) ? std::string(buffer.data()) : std::string(".");
}

bool FileCanRead(std::string_view dosPath) {
  DosFile f;
  if (FileOpen(f, dosPath, OpenMode::Read) != 0) return false;
  FileClose(f);
  return true;
}

FileFacts FileLookAt(std::string_view dosPath) {
  FileFacts facts;
  struct stat st;
  const std::string path = ResolveDosPath(dosPath);
  if (path.empty() || stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return facts;
  // Set before the date is worked out, so a file whose time cannot be converted is still found,
  // with year, month and day at 0.
  facts.found = true;
  facts.size = uint64_t(st.st_size);
  tm local;
  if (localtime_r(&st.st_mtime, &local)) {
    facts.year = local.tm_year + 1900;
    facts.month = local.tm_mon + 1;
    facts.day = local.tm_mday;
  }
  return facts;
}

int FileCouldWrite(std::string_view dosPath, bool anyKind) {
  const std::string path = ResolveDosPath(dosPath);
  if (path.empty()) return DosError::FileNotFound;
  // Reached as a write would reach it, link by link.
  FileWalk walk;
  int error = FileWalkTo(walk, path);
  if (error == DosError::None) error = FileWalkMayWrite(walk, anyKind);
  // An existing file is tested by its own write permission. For a missing one "." stands for the
  // held directory, which needs write and search permission to take a new name.
  if (error == DosError::None) {
    // Missing: created in its directory, which must be writable.
    if (faccessat(walk.directory, walk.found ? walk.name.c_str() : ".", walk.found ? W_OK : W_OK | X_OK, 0) != 0)
      error = DosErrorFromErrno(errno);
  }
  FileWalkEnd(walk);
  return error;
}

namespace {
// One try, never waiting; false with errno set when the range is held elsewhere.
bool TryLockRange(DosFile& file, short type, uint64_t offset, uint64_t length) {
  struct flock fl = {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = off_t(offset);
  // A length of 0 means, to fcntl, from offset to the end of the file however far it grows.
  fl.l_len = off_t(length);
  for (;;) {
    if (fcntl(file.fd, F_SETLK, &fl) == 0) return true;
    if (errno != EINTR) return false;
    // A signal may have interrupted the call, so a request to end the program is looked at before
    // the next try.
    ProgramCheckTerminate();
  }
}

int LockRange(DosFile& file, short type, uint64_t offset, uint64_t length) {
  if (!file.isOpen()) return DosError::FileNotOpen;
  if (TryLockRange(file, type, offset, length)) return DosError::None;
  return DosErrorFromErrno(errno);
}
}  // namespace

int FileLock(DosFile& file, uint64_t offset, uint64_t length) {
  if (!file.isOpen()) return DosError::FileNotOpen;
  // Never a blocking wait: a program that keeps its lock must not freeze the
  // door, whose clock, carrier watch and output stand still meanwhile.
  for (;;) {
    if (TryLockRange(file, F_WRLCK, offset, length)) return DosError::None;
    // Either value may mean that another process holds the range; anything else is a real failure
    // and is not worth waiting for.
    if (errno != EACCES && errno != EAGAIN) return DosErrorFromErrno(errno);
    // The count belongs to the open file, not to one call: 10000 ms in steps of 20 allows 500
    // pauses. Once they are used up, each later lock gets a single try until the file is opened
    // again.
    if (file.lockWaitedMs >= LockPatienceMs) return DosError::LockViolation;
    Platform.delay(LockRetryMs);
    file.lockWaitedMs += LockRetryMs;
  }
}

int FileUnlock(DosFile& file, uint64_t offset, uint64_t length) {
  return LockRange(file, F_UNLCK, offset, length);
}

void RunTimeError(int error, std::string_view fileName, std::string_view why) {
  char line[64];
  std::snprintf(line, sizeof line, "Runtime error %d: ", error);
  std::string report = line + DosErrorText(error);
  if (!fileName.empty()) report += " (" + std::string(fileName) + ")";
  // Written once the exit steps have run, as the run-time does: the door's
  // exit step clears the screen, and the report must outlive it.
  ProgramSetLastWords([report, because = std::string(why)] {
    const ConsoleWritingAs shown(ConsoleText::Report);
    ConsoleWriteLn();
    ConsoleWrite(report);
    ConsoleWriteLn();
    if (!because.empty()) ConsoleWriteLn(because);
  });
  ProgramNoteEnd(report, std::string(why));
  ProgramEnd(error);
}

void IoCheck(int error, std::string_view fileName, std::string_view why) {
  if (error != DosError::None) RunTimeError(error, fileName, why);
}

// Takes the file by reference so that why is read inside the call. An open written as the first
// argument has finished by then, in whatever order the arguments are evaluated.
void IoCheck(int error, std::string_view fileName, const DosFile& opened) {
  if (error != DosError::None) RunTimeError(error, fileName, opened.why);
}

// A file still open in the reader is closed by FileOpen. Check the result: reading after a failed
// open ends the program with error 103, as atEnd is false and FileRead finds no open file.
int TextOpen(TextReader& reader, std::string_view dosPath) {
  reader.length = reader.position = 0;
  reader.atEnd = false;
  reader.name = std::string(dosPath);
  return FileOpen(reader.file, dosPath, OpenMode::Read);
}

namespace {
// True means that buffer[position] is a byte not yet taken. The buffer is refilled only once it is
// used up, and atEnd, once set, stops further reading.
bool Fill(TextReader& r) {
  if (r.atEnd) return false;
  if (r.position < r.length) return true;
  size_t got = 0;
  const int error = FileRead(r.file, r.buffer, sizeof r.buffer, got);
  if (error != 0) IoCheck(error, r.name);
  r.position = 0;
  r.length = got;
  if (got == 0) r.atEnd = true;
  return got > 0;
}
}  // namespace

int TextPeek(TextReader& r) {
  if (!Fill(r)) return -1;
  const int c = r.buffer[r.position];
  // atEnd makes the Ctrl-Z final: it is never taken, and whatever follows it in the file is not
  // seen.
  if (c == 26) {
    r.atEnd = true;
    return -1;
  }
  return c;
}

int TextTake(TextReader& r) {
  const int c = TextPeek(r);
  if (c >= 0) ++r.position;
  return c;
}

bool TextReadLine(TextReader& r, std::string& line) {
  line.clear();
  // Tells an empty line from the end: "ab", CR, LF, "cd" gives ab, then cd though no line end
  // follows it, then false. A line end closing the file adds no empty line.
  if (TextPeek(r) < 0) return false;
  for (;;) {
    const int c = TextTake(r);
    if (c < 0) break;
    if (c == 13) {
      // TextPeek refills the buffer when needed, so a CR as its last byte still finds the LF that
      // belongs to it.
      if (TextPeek(r) == 10) TextTake(r);
      break;
    }
    if (c == 10) break;  // a line written on Linux ends at a lone LF
    if (line.size() < 255) line += char(c);
  }
  return true;
}

void TextClose(TextReader& r) {
  if (r.file.isOpen()) FileClose(r.file);
  // Reading after this finds the end quietly instead of failing on a closed file.
  r.atEnd = true;
}

int FileReadAll(std::string_view dosPath, std::string& contents) {
  contents.clear();
  DosFile f;
  if (int e = FileOpen(f, dosPath, OpenMode::Read)) return e;
  char buf[8192];
  for (;;) {
    size_t got = 0;
    if (int e = FileRead(f, buf, sizeof buf, got)) {
      // What was read before the error stays in contents, so only a result of None means the whole
      // file.
      FileClose(f);
      return e;
    }
    if (got == 0) break;
    contents.append(buf, got);
  }
  return FileClose(f);
}

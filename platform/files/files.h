// DOS-like file services on a Linux file system. Paths are DOS paths: a
// backslash separates directories like a slash, and a path that does not
// exist in exactly its letter case is found case-insensitively, component by
// component, the exact spelling winning where both exist. Failures carry DOS
// error numbers.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace DosError {
constexpr int None = 0;
constexpr int FileNotFound = 2;
constexpr int PathNotFound = 3;
constexpr int TooManyOpenFiles = 4;
constexpr int AccessDenied = 5;
constexpr int InvalidHandle = 6;
constexpr int NotEnoughMemory = 8;
constexpr int WriteProtected = 19;
constexpr int ReadFault = 30;
constexpr int SharingViolation = 32;
constexpr int LockViolation = 33;
constexpr int DiskFull = 39;  // the run-time calls a short write "disk write error"
constexpr int ReadPastEnd = 100;
constexpr int DiskWrite = 101;
constexpr int FileNotOpen = 103;
constexpr int NotOpenForInput = 104;
constexpr int NotOpenForOutput = 105;
constexpr int InvalidNumber = 106;
}  // namespace DosError

// DOS open modes: access in bits 0-2, sharing in bits 4-6.
namespace OpenMode {
constexpr int Read = 0x00;
constexpr int Write = 0x01;
constexpr int ReadWrite = 0x02;
constexpr int SharedReadWrite = 0x42;  // read and write, deny none
}  // namespace OpenMode

struct DosFile {
  int fd = -1;
  std::string path;  // the resolved Linux path
  uint32_t lockWaitedMs = 0;  // time spent waiting for locks on this file since it was opened
  // After an open that failed for more than the error number tells: what
  // stood in the way in a few words ("permission denied", "a FIFO, not a
  // regular file"), and, for a refusal, the line saying why.
  std::string trouble;
  std::string why;
  bool isOpen() const { return fd >= 0; }
};

std::string DosErrorText(int error);
int DosErrorFromErrno(int err);

// The Linux path for a DOS path: separators turned, letter case resolved.
std::string ResolveDosPath(std::string_view dosPath);

// Only regular files are opened, never waiting: a FIFO or a device is
// refused (access denied) at once. A file opened for writing is reached by
// the link rule of platform/files/file_walk.h.
int FileOpen(DosFile& file, std::string_view dosPath, int openMode);
int FileCreate(DosFile& file, std::string_view dosPath);  // empties an existing file
// Read and write; creates the file when missing but never empties one that
// another process created a moment before.
int FileOpenOrCreate(DosFile& file, std::string_view dosPath);
int FileRead(DosFile& file, void* buffer, size_t count, size_t& got);
int FileWrite(DosFile& file, const void* buffer, size_t count);
int FileSeek(DosFile& file, uint64_t position);
int FileSize(DosFile& file, uint64_t& size);
int FileClose(DosFile& file);
// Cuts the file (or grows it with zeros) to size bytes.
int FileTruncate(DosFile& file, uint64_t size);
// The open file is still the one its name leads to: not deleted or put in
// another's place since it was opened.
bool FileStillNamed(const DosFile& file, std::string_view dosPath);
// The local date on which a file's contents last changed, as "YYYY-MM-DD",
// and its size; false when there is no such file.
bool FileLastChange(std::string_view dosPath, std::string& date, uint64_t& size);
int FileDelete(std::string_view dosPath);
bool FileFound(std::string_view dosPath);     // an existing regular file
// The current directory, where names without a directory are looked for;
// "." when it cannot be told.
std::string FileCurrentDirectory();
bool FileCanRead(std::string_view dosPath);   // opens for reading, closes again
// A file looked at without opening it (a node's check): whether it is there,
// its size, and the local date it was last written.
struct FileFacts {
  bool found = false;
  uint64_t size = 0;
  int year = 0, month = 0, day = 0;
};
FileFacts FileLookAt(std::string_view dosPath);
// Whether this process could write the file, or create it where it is
// missing, without doing either: DosError::None, or why not. A file that
// is not a regular one counts only with anyKind (a door log may be a FIFO).
int FileCouldWrite(std::string_view dosPath, bool anyKind = false);
// Advisory record locks (byte ranges) shared with other processes. A range
// another program holds is tried again every LockRetryMs, for LockPatienceMs
// at most over all the locks of one open file; then FileLock gives up with
// LockViolation and the caller goes on without the lock. The pauses are the
// platform's: output is pushed out before each, and faketime and the tests'
// clock compress them.
constexpr uint32_t LockPatienceMs = 10000;
constexpr uint32_t LockRetryMs = 20;
int FileLock(DosFile& file, uint64_t offset, uint64_t length);
int FileUnlock(DosFile& file, uint64_t offset, uint64_t length);

// Ends the program with the run-time's error report on the local screen and
// the error number as exit code; why, when given, is a line after it.
[[noreturn]] void RunTimeError(int error, std::string_view fileName, std::string_view why = {});
// Checked forms: a failure is a run-time error naming the file. The form
// with the file opened reads its refusal's line once the open is done.
void IoCheck(int error, std::string_view fileName, std::string_view why = {});
void IoCheck(int error, std::string_view fileName, const DosFile& opened);

// A text file read by lines: a line ends at CR (an LF right after belongs to
// the line end), or at a lone LF; Ctrl-Z ends the file; 255 characters of a
// line count, the rest is skipped.
struct TextReader {
  DosFile file;
  std::string name;
  unsigned char buffer[4096];
  size_t length = 0, position = 0;
  bool atEnd = false;  // the file's end or a Ctrl-Z has been reached
};

int TextOpen(TextReader& reader, std::string_view dosPath);
// Reads one line; false once nothing is left (a missing line reads as empty).
bool TextReadLine(TextReader& reader, std::string& line);
// The next byte without taking it; -1 at the end of the file or a Ctrl-Z.
int TextPeek(TextReader& reader);
int TextTake(TextReader& reader);
void TextClose(TextReader& reader);
// Reads a text file whole into a string (bytes as stored).
int FileReadAll(std::string_view dosPath, std::string& contents);

// The one way to a file the program writes or creates. A door's directory
// is writable by the BBS's user, and a setup or the nightly maintenance may
// run there as root: whoever may plant a symbolic link there must not
// decide where root writes.
//
// The rule: a symbolic link on the way (the file's own name or a directory
// before it) is followed only when it belongs to the user running the
// program or to root, and never to a file that does not exist (a new file
// would be made wherever it points). Each name is opened once without
// following it (O_PATH|O_NOFOLLOW); a link is judged by fstat on that
// descriptor and read through it, so a link swapped for another between the
// look and the read cannot slip through; each directory is reached from the
// descriptor of the one before, and the file is opened with O_NOFOLLOW
// where the walk ends. Errors are DOS errors; a refusal is access denied,
// with a line saying why.
#pragma once
#include <sys/types.h>

#include <string>

// Where a walk to a file ended.
struct FileWalk {
  int directory = -1;   // the directory the file is in (an O_PATH descriptor)
  std::string name;     // the file's name there
  bool found = false;   // something of that name is there (not a link)
  mode_t type = 0;      // what it is (S_IFREG...), when found
  std::string link;     // the link the name came from, if it did
  int links = 0;        // links followed so far
  std::string target;   // the path as given, for messages
  std::string why;      // after a refusal: the line saying why
};

// Walks to the file a Linux path names. Missing is no error here (found is
// false) unless a link led there: a name that only a link gives is never
// created, and the walk is refused.
int FileWalkTo(FileWalk& walk, const std::string& path);
// Whether what the walk reached may be written, or made where it is
// missing: a name that only a link gives is never made, a directory is no
// file, and nothing but a regular file is written unless anyKind is set (a
// FIFO or device is refused with why). The walk ends when it may not.
int FileWalkMayWrite(FileWalk& walk, bool anyKind = false);
// Opens what the walk reached with open's flags (O_CREAT makes it when
// missing); a link that has taken the name since is judged as the walk
// judges links. Only a regular file is opened unless anyKind is set; the
// descriptor blocks again unless flags ask for O_NONBLOCK.
int FileWalkOpen(FileWalk& walk, int flags, int& fd, bool anyKind = false);
// Closes the directory the walk holds.
void FileWalkEnd(FileWalk& walk);

// Both at once, for a file opened and left: the descriptor, or a DOS error
// and, for a refusal, why.
int FileOpenWalked(const std::string& path, int flags, int& fd, std::string& why, bool anyKind = false);

// "a FIFO", "a directory"... for a message about a file of that type.
std::string FileTypeWords(mode_t type);

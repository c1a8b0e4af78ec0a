// Replacing a file whole, as the setups replace the files they write.
#pragma once
#include <string>
#include <string_view>

#include "platform/files/files.h"

// A file written anew as a whole and put in place of the old one only when
// finished, so a writer broken off leaves the old file as it was. The new
// file is made beside the one it replaces (beside a symbolic link's target,
// so the link stays) and renamed over it, with the old file's permissions
// and owner where we may set them; it exists only while it is written at the
// end, and a work file that a killed setup left behind is removed by the next
// one. Where only the directory cannot take a new file, the old one is
// rewritten in place when finished instead.
//
// Refused at the start, with the error creating the file would give (access
// denied) and a line saying why: a read-only file (for root too, as DOS's
// read-only attribute is), a symbolic link on the way that is neither ours
// nor root's (another user who may write the directory could point it
// anywhere), and a link that leads to nothing (never followed to create a
// file).
struct FileRewrite {
  std::string target;    // the Linux path as given, for messages
  std::string name;      // the file's name in its directory
  int directory = -1;    // the directory it is in, reached link by link
  DosFile file;          // the old file, when rewriting in place
  std::string text;      // everything written so far (a setup's few lines)
  bool existed = false;  // an old file is there to be replaced
  bool inPlace = false;  // the old file is written over when finished
  std::string why;       // why it was refused, when that says more than the error
};
int RewriteBegin(FileRewrite& rewrite, std::string_view dosPath);
void RewriteWrite(FileRewrite& rewrite, std::string_view text);
// Writes the text and puts it in place; the rewrite is over either way.
int RewriteFinish(FileRewrite& rewrite);
// Ends the rewrite unfinished; the old file stays as it was.
void RewriteAbandon(FileRewrite& rewrite);

// Replacing a file whole, as the setups replace the files they write.
#pragma once
#include <string>
#include <string_view>

#include "platform/files.h"

// A file written anew as a whole and put in place of the old one only when
// finished, so a writer broken off leaves the old file as it was. The new
// file is made beside the one it replaces (beside a symbolic link's target,
// so the link stays) and renamed over it, with the old file's permissions
// and owner where we may set them. Where only the
// directory cannot take a new file, the old one is rewritten in place when
// finished instead. A read-only or otherwise unwritable file fails at the
// start with the error creating it would give (access denied).
struct FileRewrite {
  std::string target;    // the Linux path written in the end
  std::string workPath;  // the new file beside it, until it is put in place
  DosFile file;          // the new file, or the old one when rewriting in place
  std::string text;      // everything written so far (a setup's few lines)
  bool existed = false;  // an old file is there to be replaced
  bool inPlace = false;  // the old file is written over when finished
};
int RewriteBegin(FileRewrite& rewrite, std::string_view dosPath);
void RewriteWrite(FileRewrite& rewrite, std::string_view text);
// Writes the text and puts it in place; the rewrite is over either way.
int RewriteFinish(FileRewrite& rewrite);
// Takes the unfinished new file away; the old file stays as it was.
void RewriteAbandon(FileRewrite& rewrite);

// The way to a file the program writes: a symbolic link followed only when
// it is ours or root's and leads to a file, the decision made on the link
// itself (a link swapped meanwhile cannot slip through), nothing but a
// regular file opened, and a file read never waited for.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/files/file_rewrite.h"
#include "platform/files/file_walk.h"
#include "platform/files/files.h"
#include "platform/files/log_file.h"
#include "tests/support/as_nobody.h"
#include "tests/support/fake_platform.h"

class FileWalkTest : public ::testing::Test {
 protected:
  void SetUp() override { HingewayResetForTest(); }
  TempDir dir;
};

namespace {

// Whose a planted link is, seen from the user who walks (nobody, when the
// tests run as root).
enum class Owner { Walker, Root, Other };
constexpr uid_t OtherId = 4321;

struct Link {
  std::string name, to;
  Owner owner;
};

void Plant(const Link& link) {
  std::filesystem::remove(link.name);
  ASSERT_EQ(symlink(link.to.c_str(), link.name.c_str()), 0) << link.name;
  const uid_t owner = link.owner == Owner::Walker ? NobodyId : link.owner == Owner::Root ? 0 : OtherId;
  ASSERT_EQ(lchown(link.name.c_str(), owner, owner), 0) << link.name;
}

// An open's result, and its refusal's line once the open is done.
int Opened(int error, const DosFile& file, std::string& why) {
  why = file.why;
  return error;
}

std::string ReadOrNone(const std::string& path) {
  if (!std::filesystem::exists(path)) return "(none)";
  std::string contents;
  FileReadAll(path, contents);
  return contents;
}

}  // namespace

// Every arrangement, walked by nobody in a directory nobody may write, as a
// door user would; the files it might reach are open to everyone, so only
// the link rule can keep them as they are.
TEST_F(FileWalkTest, LinksAreFollowedOnlyWhenTheWalkersOrRootsAndNeverToMakeAFile) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can give links to other users";
  struct Case {
    const char* what;
    std::vector<Link> links;
    std::string path;        // opened for writing, made when missing
    int error;
    std::string written;     // the file that gets the new text, when it may
    const char* why;         // part of the reason line of a refusal
  } cases[] = {
      {"a plain file", {}, "data/file", DosError::None, "data/file", nullptr},
      {"a missing file, made", {}, "data/new", DosError::None, "data/new", nullptr},
      {"the walker's own link", {{"own", "data/file", Owner::Walker}}, "own", DosError::None, "data/file", nullptr},
      {"root's link", {{"roots", "data/file", Owner::Root}}, "roots", DosError::None, "data/file", nullptr},
      {"an absolute link", {{"roots", "@/data/file", Owner::Root}}, "roots", DosError::None, "data/file", nullptr},
      {"another user's link", {{"others", "data/file", Owner::Other}}, "others", DosError::AccessDenied, "",
       "Refused: others is a symbolic link owned by user 4321; only your own links and root's are followed"},
      {"a dangling link of one's own", {{"own", "data/new", Owner::Walker}}, "own", DosError::AccessDenied, "",
       "Refused: own is a symbolic link to a file that does not exist; a link is never followed to create one"},
      {"a dangling link of root's", {{"roots", "data/new", Owner::Root}}, "roots", DosError::AccessDenied, "",
       "a link is never followed to create one"},
      {"one's own link to another's", {{"own", "others", Owner::Walker}, {"others", "data/file", Owner::Other}},
       "own", DosError::AccessDenied, "", "others is a symbolic link owned by"},
      {"an own directory link on the way", {{"dir", "data", Owner::Walker}}, "dir/file", DosError::None,
       "data/file", nullptr},
      {"a new file in a linked directory", {{"dir", "data", Owner::Root}}, "dir/new", DosError::None, "data/new",
       nullptr},
      {"another's directory link on the way", {{"dir", "data", Owner::Other}}, "dir/file", DosError::AccessDenied,
       "", "Refused: dir is a symbolic link owned by"},
      {"another's directory link inside an own link", {{"own", "dir/file", Owner::Walker}, {"dir", "data", Owner::Other}},
       "own", DosError::AccessDenied, "", "dir is a symbolic link owned by"},
      {"a link loop", {{"a", "b", Owner::Walker}, {"b", "a", Owner::Walker}}, "a", DosError::AccessDenied, "",
       "goes through too many symbolic links"},
      {"a FIFO", {}, "fifo", DosError::AccessDenied, "", "Refused: fifo is a FIFO, not a regular file"},
      {"a device through root's link", {{"roots", "/dev/null", Owner::Root}}, "roots", DosError::AccessDenied, "",
       "Refused: null is a device, not a regular file"},
      {"a missing directory", {}, "nodir/file", DosError::PathNotFound, "", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PrepareDirectoryForNobody(dir, "door", "", nullptr, 0, 0777);
    std::filesystem::current_path(dir.path + "/door");
    dir.write("door/data/file", "OLD");
    chmod("data", 0777);
    chmod("data/file", 0666);
    ASSERT_EQ(mkfifo("fifo", 0666), 0);
    for (Link link : c.links) {
      if (link.to[0] == '@') link.to = dir.path + "/door" + link.to.substr(1);
      Plant(link);
    }
    // The walker's result, and its reason line, through a file beside the door's directory.
    const std::string whyFile = dir.path + "/why";
    dir.write("why", "");
    chmod(whyFile.c_str(), 0666);
    const int error = RunAsNobody([&] {
      int fd = -1;
      std::string why;
      const int e = FileOpenWalked(c.path, O_RDWR | O_CREAT, fd, why);
      if (fd >= 0) {
        if (ftruncate(fd, 0) != 0 || write(fd, "NEW", 3) != 3) return 99;
        close(fd);
      }
      const int out = open(whyFile.c_str(), O_WRONLY | O_TRUNC);
      if (out >= 0) {
        if (write(out, why.data(), why.size()) != ssize_t(why.size())) return 98;
        close(out);
      }
      return e;
    });
    EXPECT_EQ(error, c.error);
    std::string why;
    FileReadAll(whyFile, why);
    if (c.why) {
      EXPECT_NE(why.find(c.why), std::string::npos) << why;
    } else {
      EXPECT_EQ(why, "");
    }
    const std::string data = dir.path + "/door/data/";
    EXPECT_EQ(ReadOrNone(data + "file"), c.written == "data/file" ? "NEW" : "OLD");
    EXPECT_EQ(ReadOrNone(data + "new"), c.written == "data/new" ? "NEW" : "(none)");
    for (const Link& link : c.links) EXPECT_TRUE(std::filesystem::is_symlink(dir.path + "/door/" + link.name));
    std::filesystem::current_path(dir.path);
  }
  chmod((dir.path + "/door").c_str(), 0755);
}

// Opened without O_CREAT, a link to nothing is simply a missing file; the
// walk that ends at it makes nothing.
TEST_F(FileWalkTest, AMissingFileIsNotMadeWithoutBeingAskedFor) {
  ASSERT_EQ(symlink("new", "own"), 0);
  for (const char* name : {"own", "new"}) {
    SCOPED_TRACE(name);
    int fd = -1;
    std::string why;
    EXPECT_EQ(FileOpenWalked(name, O_RDWR, fd, why), DosError::FileNotFound);
    EXPECT_EQ(fd, -1);
    EXPECT_FALSE(std::filesystem::exists(dir.path + "/new"));
  }
}

// The kit's own writers all take the one way: the game's files, the
// setups' rewrite and the door log, as root in a directory another user may
// write, with that user's links in it.
TEST_F(FileWalkTest, EveryWriterRefusesAnotherUsersLinkAndSaysWhy) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can give a link to another user";
  TempDir outside;
  std::filesystem::current_path(dir.path);
  outside.write("root-only", "SECRET\n");
  chmod((outside.path + "/root-only").c_str(), 0600);
  chmod(dir.path.c_str(), 0777);
  const std::string secret = outside.path + "/root-only";
  const std::string expected = "Refused: TMBLR.DAY is a symbolic link owned by nobody; only your own links and root's "
                               "are followed";
  struct Writer {
    const char* what;
    int (*write)(std::string& why);
  } writers[] = {
      {"open or create", [](std::string& why) { DosFile f; return Opened(FileOpenOrCreate(f, "tmblr.day"), f, why); }},
      {"create", [](std::string& why) { DosFile f; return Opened(FileCreate(f, "TMBLR.DAY"), f, why); }},
      {"open shared", [](std::string& why) {
         DosFile f;
         return Opened(FileOpen(f, "TMBLR.DAY", OpenMode::SharedReadWrite), f, why);
       }},
      {"open to write", [](std::string& why) {
         DosFile f;
         return Opened(FileOpen(f, "TMBLR.DAY", OpenMode::Write), f, why);
       }},
      {"rewrite", [](std::string& why) {
         FileRewrite r;
         const int e = RewriteBegin(r, "TMBLR.DAY");
         why = r.why;
         RewriteAbandon(r);
         return e;
       }},
      {"log", [](std::string& why) { return LogFileAppend("TMBLR.DAY", "line\n", why); }},
      {"could write", [](std::string& why) {
         why = "";
         return FileCouldWrite("TMBLR.DAY");
       }},
  };
  ASSERT_EQ(symlink(secret.c_str(), "TMBLR.DAY"), 0);
  ASSERT_EQ(lchown("TMBLR.DAY", NobodyId, NobodyId), 0);
  for (const Writer& w : writers) {
    SCOPED_TRACE(w.what);
    std::string why;
    EXPECT_EQ(w.write(why), DosError::AccessDenied);
    if (std::string(w.what) != "could write") {
      EXPECT_EQ(why, expected);
    }
    EXPECT_EQ(outside.read("root-only"), "SECRET\n");
  }
}

// Read: any link is followed, but only a regular file is opened, and a FIFO
// nobody writes is refused at once instead of waited for.
TEST_F(FileWalkTest, AFileReadMustBeARegularFileAndIsNeverWaitedFor) {
  dir.write("TMBLR.CTL", "BBSTYPE DOOR32\r\n");
  ASSERT_EQ(mkfifo("FIFO.CTL", 0666), 0);
  ASSERT_EQ(symlink("/dev/zero", "DEVICE.CTL"), 0);
  mkdir("adir", 0755);
  struct Case {
    const char* name;
    int error;
    const char* trouble;
    const char* why;
  } cases[] = {
      {"TMBLR.CTL", DosError::None, "", ""},
      {"FIFO.CTL", DosError::AccessDenied, "a FIFO, not a regular file", "Refused: FIFO.CTL is a FIFO, not a regular file"},
      {"DEVICE.CTL", DosError::AccessDenied, "a device, not a regular file",
       "Refused: DEVICE.CTL is a device, not a regular file"},
      {"adir", DosError::AccessDenied, "", ""},  // as ever: missing where a file is looked for
      {"MISSING.CTL", DosError::FileNotFound, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TextReader reader;
    EXPECT_EQ(TextOpen(reader, c.name), c.error);
    EXPECT_EQ(reader.file.trouble, c.trouble);
    EXPECT_EQ(reader.file.why, c.why);
    if (c.error == DosError::None) {
      std::string line;
      EXPECT_TRUE(TextReadLine(reader, line));
      EXPECT_EQ(line, "BBSTYPE DOOR32");
      // Reads wait for the disk again, as a file's reads always do.
      EXPECT_EQ(fcntl(reader.file.fd, F_GETFL) & O_NONBLOCK, 0);
    }
    TextClose(reader);
    EXPECT_EQ(FileCanRead(c.name), c.error == DosError::None);
  }
}

TEST_F(FileWalkTest, AFileThatCannotBeReadSaysPermissionDenied) {
  dir.write("closed/TMBLR.CTL", "BBSTYPE DOOR32\r\n");
  chmod((dir.path + "/closed/TMBLR.CTL").c_str(), 0);
  chmod((dir.path + "/closed").c_str(), 0755);
  chmod(dir.path.c_str(), 0755);
  const int result = RunAsNobody([] {
    TextReader reader;
    const int error = TextOpen(reader, "closed/TMBLR.CTL");
    if (error != DosError::AccessDenied) return 1;
    return reader.file.trouble == "permission denied" ? 0 : 2;
  });
  EXPECT_EQ(result, 0);
}

// A user who may write the door's directory swaps root's own link with his
// own link to a root-only file, again and again, while root writes through
// the name: the decision is made on the very link that is followed, so the
// root-only file is never written.
TEST_F(FileWalkTest, ALinkSwappedWhileRootWritesNeverLeadsToTheOtherUsersTarget) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can give a link to another user";
  TempDir outside;
  std::filesystem::current_path(dir.path);
  outside.write("root-only", "SECRET\n");
  outside.write("shared.cfg", "OLD\r\n");
  chmod((outside.path + "/root-only").c_str(), 0600);
  ASSERT_EQ(symlink((outside.path + "/shared.cfg").c_str(), "TMBLR.CFG"), 0);
  ASSERT_EQ(symlink((outside.path + "/root-only").c_str(), "planted"), 0);
  ASSERT_EQ(lchown("planted", NobodyId, NobodyId), 0);
  std::atomic<bool> stop{false};
  std::thread swapper([&] {
    while (!stop) renameat2(AT_FDCWD, "TMBLR.CFG", AT_FDCWD, "planted", RENAME_EXCHANGE);
  });
  int written = 0, refused = 0;
  for (int run = 0; run < 10000; ++run) {
    FileRewrite r;
    if (RewriteBegin(r, "TMBLR.CFG") == DosError::None) {
      RewriteWrite(r, "new\r\n");
      if (RewriteFinish(r) == DosError::None) ++written;
    } else {
      ++refused;
    }
    DosFile f;
    if (FileOpenOrCreate(f, "TMBLR.CFG") == DosError::None) {
      EXPECT_EQ(FileWrite(f, "x", 1), DosError::None);
      FileClose(f);
    }
  }
  stop = true;
  swapper.join();
  EXPECT_EQ(outside.read("root-only"), "SECRET\n");
  EXPECT_GT(written + refused, 0);
}

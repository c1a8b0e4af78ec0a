// Replacing a file whole: only when finished, beside it (or beside a link's
// target), keeping its mode and owner, refused where creating it would be.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "platform/files/file_rewrite.h"
#include "tests/support/as_nobody.h"
#include "tests/support/fake_platform.h"

class FileRewriteTest : public ::testing::Test {
 protected:
  void SetUp() override { HingewayResetForTest(); }
  TempDir dir;
};

namespace {

std::vector<std::string> DirectoryEntries(const std::string& path) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(path)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

struct stat StatOf(const std::string& path) {
  struct stat st {};
  lstat(path.c_str(), &st);
  return st;
}

}  // namespace

TEST_F(FileRewriteTest, ARewriteReplacesTheFileWholeOnlyWhenFinishedKeepingItsModeAndOwner) {
  dir.write("TMBLR.CFG", "OLD SETTINGS, LONGER THAN THE NEW\r\n");
  chmod("TMBLR.CFG", 0640);
  const bool root = geteuid() == 0;
  if (root) {
    ASSERT_EQ(chown("TMBLR.CFG", 1234, 5678), 0);
  }
  FileRewrite r;
  ASSERT_EQ(RewriteBegin(r, "tmblr.cfg"), DosError::None);
  EXPECT_TRUE(r.existed);
  RewriteWrite(r, "new\r\n");
  EXPECT_EQ(dir.read("TMBLR.CFG"), "OLD SETTINGS, LONGER THAN THE NEW\r\n");  // not yet
  // Nothing beside it until the end, so a setup killed meanwhile leaves nothing.
  EXPECT_EQ(DirectoryEntries(dir.path), std::vector<std::string>{"TMBLR.CFG"});
  ASSERT_EQ(RewriteFinish(r), DosError::None);
  EXPECT_EQ(dir.read("TMBLR.CFG"), "new\r\n");
  EXPECT_EQ(DirectoryEntries(dir.path), std::vector<std::string>{"TMBLR.CFG"});
  const struct stat st = StatOf(dir.path + "/TMBLR.CFG");
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  if (root) {
    EXPECT_EQ(st.st_uid, 1234u);
    EXPECT_EQ(st.st_gid, 5678u);
  }

  // A new name gets what creating the file gives.
  const mode_t mask = umask(022);
  ASSERT_EQ(RewriteBegin(r, "NEW.CTL"), DosError::None);
  EXPECT_FALSE(r.existed);
  RewriteWrite(r, "SYSOPFIRST A\r\n");
  ASSERT_EQ(RewriteFinish(r), DosError::None);
  umask(mask);
  EXPECT_EQ(dir.read("NEW.CTL"), "SYSOPFIRST A\r\n");
  EXPECT_EQ(StatOf(dir.path + "/NEW.CTL").st_mode & 07777, 0644u);
}

TEST_F(FileRewriteTest, ARewriteAbandonedLeavesTheOldFileOrNoneAtAll) {
  dir.write("TMBLR.CFG", "OLD\r\n");
  for (const char* name : {"TMBLR.CFG", "NEW.CTL"}) {
    SCOPED_TRACE(name);
    FileRewrite r;
    ASSERT_EQ(RewriteBegin(r, name), DosError::None);
    RewriteWrite(r, "half");
    RewriteAbandon(r);
    EXPECT_EQ(DirectoryEntries(dir.path), std::vector<std::string>{"TMBLR.CFG"});
    EXPECT_EQ(dir.read("TMBLR.CFG"), "OLD\r\n");
  }
}

// As an ordinary user: what creating the file would refuse is refused at the
// start, with the same error, and nothing is touched.
TEST_F(FileRewriteTest, ARewriteIsRefusedWhereCreatingTheFileWouldBe) {
  dir.write("READONLY.CFG", "KEEP\r\n");
  chmod("READONLY.CFG", 0444);
  dir.write("closed/OTHER.CFG", "");
  mkdir("adir", 0777);
  chmod(dir.path.c_str(), 0777);
  chmod("closed", 0555);
  struct Case {
    const char* name;
    int error;
  } cases[] = {
      {"READONLY.CFG", DosError::AccessDenied},  // a read-only file is not replaced
      {"adir", DosError::AccessDenied},
      {"closed\\NEW.CFG", DosError::AccessDenied},  // no new file in a closed directory
      {"NODIR\\NEW.CFG", DosError::PathNotFound},
      {"", DosError::FileNotFound},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(RunAsNobody([&] {
                FileRewrite r;
                return RewriteBegin(r, c.name);
              }),
              c.error);
  }
  EXPECT_EQ(dir.read("READONLY.CFG"), "KEEP\r\n");
  EXPECT_EQ(DirectoryEntries(dir.path), (std::vector<std::string>{"READONLY.CFG", "adir", "closed"}));
  EXPECT_EQ(DirectoryEntries(dir.path + "/closed"), std::vector<std::string>{"OTHER.CFG"});
  chmod("closed", 0755);
}

TEST_F(FileRewriteTest, WhereOnlyTheDirectoryIsClosedTheFileIsRewrittenInPlaceWhenFinished) {
  dir.write("closed/TMBLR.CFG", "OLD SETTINGS, LONGER THAN THE NEW\r\n");
  chmod(dir.path.c_str(), 0755);
  chmod("closed/TMBLR.CFG", 0666);
  chmod("closed", 0555);
  // The steps' results as one number: 0 when each did what it should.
  const int result = RunAsNobody([] {
    FileRewrite r;
    if (RewriteBegin(r, "closed/TMBLR.CFG") != DosError::None || !r.inPlace) return 1;
    RewriteWrite(r, "broken off");
    RewriteAbandon(r);  // nothing is written over before the end
    std::string contents;
    FileReadAll("closed/TMBLR.CFG", contents);
    if (contents != "OLD SETTINGS, LONGER THAN THE NEW\r\n") return 2;
    if (RewriteBegin(r, "closed/TMBLR.CFG") != DosError::None) return 3;
    RewriteWrite(r, "new\r\n");
    return RewriteFinish(r) == DosError::None ? 0 : 4;
  });
  EXPECT_EQ(result, 0);
  EXPECT_EQ(dir.read("closed/TMBLR.CFG"), "new\r\n");
  EXPECT_EQ(DirectoryEntries(dir.path + "/closed"), std::vector<std::string>{"TMBLR.CFG"});
  chmod("closed", 0755);
}

// The sysop's arrangement stays: a link to a shared file is written through
// to the file it names, which keeps its mode; the link stays as it was.
TEST_F(FileRewriteTest, ARewriteThroughASymbolicLinkRewritesItsTargetAndKeepsTheLink) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> links;  // name, what it points to
    const char* target;                                       // the file rewritten, or none (an error)
    int error;
  } cases[] = {
      {"relative, into another directory", {{"TMBLR.CFG", "shared/tmblr.cfg"}}, "shared/tmblr.cfg", 0},
      {"absolute", {{"TMBLR.CFG", "@/shared/tmblr.cfg"}}, "shared/tmblr.cfg", 0},
      {"a link to a link", {{"TMBLR.CFG", "shared/link.cfg"}, {"shared/link.cfg", "tmblr.cfg"}}, "shared/tmblr.cfg", 0},
      // Never followed to create a file: where it points is not the sysop's to choose here.
      {"a link to nothing yet", {{"TMBLR.CFG", "shared/new.cfg"}}, nullptr, DosError::AccessDenied},
      {"a link to a link to nothing", {{"TMBLR.CFG", "shared/link.cfg"}, {"shared/link.cfg", "new.cfg"}}, nullptr,
       DosError::AccessDenied},
      {"into a linked directory", {{"TMBLR.CFG", "dir/tmblr.cfg"}, {"dir", "shared"}}, "shared/tmblr.cfg", 0},
      {"a loop", {{"TMBLR.CFG", "LOOP.CFG"}, {"LOOP.CFG", "TMBLR.CFG"}}, nullptr, DosError::AccessDenied},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(dir.path + "/shared");
    for (const auto& [name, to] : c.links) std::filesystem::remove(dir.path + "/" + name);
    dir.write("shared/tmblr.cfg", "OLD SHARED SETTINGS\r\n");
    chmod("shared/tmblr.cfg", 0604);
    for (const auto& [name, to] : c.links) {
      const std::string points = to[0] == '@' ? dir.path + to.substr(1) : to;
      ASSERT_EQ(symlink(points.c_str(), name.c_str()), 0);
    }
    FileRewrite r;
    ASSERT_EQ(RewriteBegin(r, "TMBLR.CFG"), c.error);
    if (!c.target) {
      EXPECT_NE(r.why.find("TMBLR.CFG"), std::string::npos) << r.why;
      EXPECT_FALSE(std::filesystem::exists(dir.path + "/shared/new.cfg"));
      EXPECT_EQ(dir.read("shared/tmblr.cfg"), "OLD SHARED SETTINGS\r\n");
      continue;
    }
    RewriteWrite(r, "new\r\n");
    ASSERT_EQ(RewriteFinish(r), DosError::None);
    EXPECT_EQ(dir.read(c.target), "new\r\n");
    EXPECT_TRUE(S_ISREG(StatOf(dir.path + "/" + c.target).st_mode));
    if (std::string(c.target) == "shared/tmblr.cfg") {
      EXPECT_EQ(StatOf(dir.path + "/" + c.target).st_mode & 07777, 0604u);
    }
    for (const auto& [name, to] : c.links) {
      EXPECT_TRUE(S_ISLNK(StatOf(dir.path + "/" + name).st_mode)) << name;
      EXPECT_EQ(std::filesystem::read_symlink(dir.path + "/" + name).string(),
                to[0] == '@' ? dir.path + to.substr(1) : to);
    }
    // Nothing left beside either: the file and the links that live there.
    const size_t linksThere = size_t(std::count_if(c.links.begin(), c.links.end(),
                                                   [](const auto& link) { return link.first.starts_with("shared/"); }));
    EXPECT_EQ(DirectoryEntries(dir.path + "/shared").size(), 1 + linksThere);
  }
}

// Root runs a setup in a directory the door's user may write: a link that
// user planted must not make root write where it points.
TEST_F(FileRewriteTest, ALinkOfAnotherUserIsNotFollowed) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can give a link to another user";
  TempDir outside;
  std::filesystem::current_path(dir.path);  // the setup runs in the door's directory
  outside.write("root-only", "SECRET\n");
  chmod((outside.path + "/root-only").c_str(), 0600);
  chmod(dir.path.c_str(), 0777);
  struct Case {
    const char* what;
    std::string name;  // what the setup is asked to write
    std::vector<std::pair<std::string, std::string>> links;  // planted by nobody
  } cases[] = {
      {"the file itself", "TMBLR.CFG", {{"TMBLR.CFG", outside.path + "/root-only"}}},
      {"a directory on the way", "sub/root-only", {{"sub", outside.path}}},
      {"to nothing", "TMBLR.CFG", {{"TMBLR.CFG", outside.path + "/new-file"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& [name, to] : c.links) {
      std::filesystem::remove(dir.path + "/" + name);
      ASSERT_EQ(symlink(to.c_str(), name.c_str()), 0);
      ASSERT_EQ(lchown(name.c_str(), NobodyId, NobodyId), 0);
    }
    FileRewrite r;
    EXPECT_EQ(RewriteBegin(r, c.name), DosError::AccessDenied);
    EXPECT_NE(r.why.find(c.links.front().first + " is a symbolic link owned by nobody"), std::string::npos) << r.why;
    for (const auto& [name, to] : c.links) std::filesystem::remove(dir.path + "/" + name);
  }
  EXPECT_EQ(outside.read("root-only"), "SECRET\n");
  EXPECT_FALSE(std::filesystem::exists(outside.path + "/new-file"));
  EXPECT_EQ(DirectoryEntries(outside.path), std::vector<std::string>{"root-only"});
}

TEST_F(FileRewriteTest, AReadOnlyFileIsRefusedForRootToo) {
  dir.write("TMBLR.CTL", "KEEP\r\n");
  chmod("TMBLR.CTL", 0444);
  FileRewrite r;
  EXPECT_EQ(RewriteBegin(r, "TMBLR.CTL"), DosError::AccessDenied);
  EXPECT_EQ(r.why, "Refused: TMBLR.CTL is read-only");
  EXPECT_EQ(dir.read("TMBLR.CTL"), "KEEP\r\n");
  EXPECT_EQ(DirectoryEntries(dir.path), std::vector<std::string>{"TMBLR.CTL"});
}

// A setup killed while it wrote its work file left it behind: the next one
// takes it away, and nothing that is not such a leftover.
TEST_F(FileRewriteTest, WorkFilesAKilledSetupLeftAreRemovedByTheNext) {
  dir.write("TMBLR.CFG", "OLD\r\n");
  const std::vector<std::string> kept = {
      ".OTHER.CFG.abc123",    // another file's
      ".TMBLR.CFG.abc12",     // not a work file's name
      ".TMBLR.CFG.abc1234",
      ".TMBLR.CFG.abc-12",
      ".TMBLR.CFG.Locked",    // a setup running now holds it
      ".TMBLR.CFG.lnk123",    // a link, not a file
      ".TMBLR.CFG.nobody",    // another user's (when we may make one)
      "TMBLR.CFG",
      "target",
  };
  for (const std::string& name : kept)
    if (name != ".TMBLR.CFG.lnk123") dir.write(name, "x");
  ASSERT_EQ(symlink("target", ".TMBLR.CFG.lnk123"), 0);
  const bool root = geteuid() == 0;
  if (root) {
    ASSERT_EQ(chown(".TMBLR.CFG.nobody", NobodyId, NobodyId), 0);
  }
  const int holder = open(".TMBLR.CFG.Locked", O_RDONLY);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(flock(holder, LOCK_EX), 0);
  dir.write(".TMBLR.CFG.aB3xY9", "half-written");  // left by a killed setup
  dir.write(".TMBLR.CFG.000000", "");

  FileRewrite r;
  ASSERT_EQ(RewriteBegin(r, "TMBLR.CFG"), DosError::None);
  std::vector<std::string> expected = kept;
  if (!root) expected.erase(std::find(expected.begin(), expected.end(), ".TMBLR.CFG.nobody"));
  std::sort(expected.begin(), expected.end());
  std::vector<std::string> now = DirectoryEntries(dir.path);
  if (!root) now.erase(std::remove(now.begin(), now.end(), ".TMBLR.CFG.nobody"), now.end());
  EXPECT_EQ(now, expected);
  RewriteWrite(r, "new\r\n");
  ASSERT_EQ(RewriteFinish(r), DosError::None);
  EXPECT_EQ(dir.read("TMBLR.CFG"), "new\r\n");
  EXPECT_EQ(dir.read("target"), "x");
  close(holder);
}

// Replacing a file whole: only when finished, beside it (or beside a link's
// target), keeping its mode and owner, refused where creating it would be.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "platform/file_rewrite.h"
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
  EXPECT_EQ(DirectoryEntries(dir.path).size(), 2u);                           // the new one beside it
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
      {"a link to nothing yet", {{"TMBLR.CFG", "shared/new.cfg"}}, "shared/new.cfg", 0},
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
    if (!c.target) continue;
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
    // Nothing left beside either.
    const size_t sharedFiles = std::string(c.target) == "shared/new.cfg" ? 2 : 1;
    EXPECT_EQ(DirectoryEntries(dir.path + "/shared").size(), sharedFiles + (c.links.size() > 1 ? 1 : 0));
  }
}

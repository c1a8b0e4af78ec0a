// Record files shared between nodes: append, read and replace under the
// kit's locks; a record cut short at the end; another program's lock waited
// for within the kit's patience, then given up; the door's own whole-file
// lock kept across calls.
#include <climits>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/files/files.h"
#include "tests/libhingeway/library_fixture.h"
#include "tests/support/lock_holder.h"

namespace {

constexpr size_t RecordSize = 8;

std::string Record(const char* text) {
  std::string r(text);
  r.resize(RecordSize, '.');
  return r;
}

class RecordsTest : public LibraryTest {
 protected:
  void SetUp() override {
    LibraryTest::SetUp();
    WriteDoor();
    s = Start();
  }
  void TearDown() override {
    if (r) hw_records_close(r);
    LibraryTest::TearDown();
  }
  std::string ReadRecord(long index, int expect = HW_OK) {
    std::string record(RecordSize, '\0');
    EXPECT_EQ(hw_records_read(r, index, record.data()), expect);
    return record;
  }
  // Another program can lock a part of the file (by default all of it) right now.
  bool OthersCanLock(uint64_t offset = 0, uint64_t length = 0) {
    try {
      LockHolder probe(dir.path + "/WALL.DAT", offset, length);
      return true;
    } catch (const std::runtime_error&) {
      return false;
    }
  }
  hw_session* s = nullptr;
  hw_records* r = nullptr;
};

TEST_F(RecordsTest, RecordsAreAppendedReadAndReplaced) {
  ASSERT_EQ(hw_records_open(s, "wall.dat", RecordSize, &r), HW_OK);
  EXPECT_TRUE(dir.exists("wall.dat"));
  EXPECT_EQ(hw_records_count(r), 0);
  EXPECT_EQ(hw_records_append(r, Record("one").data()), 0);
  EXPECT_EQ(hw_records_append(r, Record("two").data()), 1);
  EXPECT_EQ(hw_records_append(r, Record("three").data()), 2);
  EXPECT_EQ(hw_records_count(r), 3);
  EXPECT_EQ(ReadRecord(1), Record("two"));
  EXPECT_EQ(hw_records_replace(r, 1, Record("TWO").data()), HW_OK);
  EXPECT_EQ(ReadRecord(1), Record("TWO"));
  EXPECT_EQ(dir.read("wall.dat"), Record("one") + Record("TWO") + Record("three"));
  ReadRecord(3, HW_ERANGE);
  EXPECT_EQ(hw_records_replace(r, 3, Record("four").data()), HW_ERANGE);
  EXPECT_EQ(hw_records_read(r, -1, Record("").data()), HW_EINVAL);
  EXPECT_EQ(hw_records_read(r, LONG_MAX, Record("").data()), HW_ERANGE);
  EXPECT_EQ(hw_records_count(r), 3) << "nothing was added by the refused calls";
  // Found again in another letter case, and never emptied by an open.
  EXPECT_EQ(hw_records_close(r), HW_OK);
  r = nullptr;
  ASSERT_EQ(hw_records_open(s, "WALL.DAT", RecordSize, &r), HW_OK);
  EXPECT_EQ(hw_records_count(r), 3);
}

TEST_F(RecordsTest, ARecordCutShortAtTheEndIsWrittenOver) {
  dir.write("WALL.DAT", Record("one") + "two");
  ASSERT_EQ(hw_records_open(s, "WALL.DAT", RecordSize, &r), HW_OK);
  EXPECT_EQ(hw_records_count(r), 1);
  ReadRecord(1, HW_ERANGE);
  EXPECT_EQ(hw_records_append(r, Record("two").data()), 1);
  EXPECT_EQ(dir.read("WALL.DAT"), Record("one") + Record("two"));
}

TEST_F(RecordsTest, BadArgumentsAreRefused) {
  const std::string tooLong(256, 'a');
  EXPECT_EQ(hw_records_open(s, "WALL.DAT", RecordSize, nullptr), HW_EINVAL);
  EXPECT_EQ(hw_records_open(s, nullptr, RecordSize, &r), HW_EINVAL);
  EXPECT_EQ(hw_records_open(s, "", RecordSize, &r), HW_EINVAL);
  EXPECT_EQ(hw_records_open(s, tooLong.c_str(), RecordSize, &r), HW_EINVAL);
  EXPECT_EQ(hw_records_open(s, "WALL.DAT", 0, &r), HW_EINVAL);
  EXPECT_EQ(hw_records_open(s, "WALL.DAT", HW_RECORD_MAX + 1, &r), HW_EINVAL);
  EXPECT_EQ(r, nullptr);
  EXPECT_EQ(hw_records_open(s, "NO/SUCH/DIR/WALL.DAT", RecordSize, &r), HW_ENOENT);
  EXPECT_EQ(hw_records_count(nullptr), HW_EINVAL);
  EXPECT_EQ(hw_records_append(nullptr, "x"), HW_EINVAL);
  EXPECT_EQ(hw_records_close(nullptr), HW_EINVAL);
  EXPECT_FALSE(dir.exists("WALL.DAT"));
}

TEST_F(RecordsTest, AtMost64FilesAreOpenAtOnce) {
  std::vector<hw_records*> open;
  for (int i = 0; i < 64; ++i) {
    hw_records* each = nullptr;
    ASSERT_EQ(hw_records_open(s, ("R" + std::to_string(i)).c_str(), 1, &each), HW_OK);
    open.push_back(each);
  }
  EXPECT_EQ(hw_records_open(s, "ONEMORE", 1, &r), HW_ENOMEM);
  for (hw_records* each : open) hw_records_close(each);
  EXPECT_EQ(hw_records_open(s, "ONEMORE", 1, &r), HW_OK);
}

TEST_F(RecordsTest, AnotherProgramsLockIsWaitedForThenGivenUp) {
  ASSERT_EQ(hw_records_open(s, "WALL.DAT", RecordSize, &r), HW_OK);
  ASSERT_EQ(hw_records_append(r, Record("one").data()), 0);
  ASSERT_EQ(hw_records_append(r, Record("two").data()), 1);
  {
    // Record 1 only: record 0 can be read, record 1 and the end cannot.
    LockHolder other(dir.path + "/WALL.DAT", RecordSize, RecordSize);
    EXPECT_EQ(ReadRecord(0), Record("one"));
    uint64_t before = Fake.nowMs;
    ReadRecord(1, HW_ELOCKED);
    EXPECT_GE(Fake.nowMs - before, LockPatienceMs);
    EXPECT_LE(Fake.nowMs - before, LockPatienceMs + 2 * LockRetryMs);
    // Every operation has its own patience, not what is left of the last one's.
    before = Fake.nowMs;
    EXPECT_EQ(hw_records_append(r, Record("three").data()), HW_ELOCKED);
    EXPECT_GE(Fake.nowMs - before, LockPatienceMs);
    EXPECT_EQ(hw_records_replace(r, 1, Record("TWO").data()), HW_ELOCKED);
  }
  EXPECT_EQ(dir.read("WALL.DAT"), Record("one") + Record("two")) << "nothing was written without the lock";
  EXPECT_EQ(hw_records_append(r, Record("three").data()), 2);
}

TEST_F(RecordsTest, TheDoorsOwnLockHoldsAcrossCalls) {
  ASSERT_EQ(hw_records_open(s, "WALL.DAT", RecordSize, &r), HW_OK);
  EXPECT_TRUE(OthersCanLock());
  ASSERT_EQ(hw_records_lock(r), HW_OK);
  EXPECT_EQ(hw_records_lock(r), HW_ESTATE);
  EXPECT_FALSE(OthersCanLock());
  // A read, change and write back: the operations inside take no lock of
  // their own, so none of them gives up a part of the door's.
  EXPECT_EQ(hw_records_append(r, Record("one").data()), 0);
  EXPECT_EQ(ReadRecord(0), Record("one"));
  EXPECT_EQ(hw_records_replace(r, 0, Record("ONE").data()), HW_OK);
  EXPECT_FALSE(OthersCanLock());
  EXPECT_FALSE(OthersCanLock(0, RecordSize));
  EXPECT_EQ(hw_records_unlock(r), HW_OK);
  EXPECT_EQ(hw_records_unlock(r), HW_ESTATE);
  EXPECT_TRUE(OthersCanLock());
  // An operation's own lock is gone when it returns.
  EXPECT_EQ(hw_records_append(r, Record("two").data()), 1);
  EXPECT_TRUE(OthersCanLock());
}

TEST_F(RecordsTest, AFileIsOpenOnceInAProcessByAnyName) {
  ASSERT_EQ(hw_records_open(s, "WALL.DAT", RecordSize, &r), HW_OK);
  std::filesystem::create_hard_link(dir.path + "/WALL.DAT", dir.path + "/LINKED.DAT");
  std::filesystem::create_directory(dir.path + "/sub");
  for (const char* name : {"WALL.DAT", "wall.dat", "./WALL.DAT", "sub/../WALL.DAT", "LINKED.DAT"}) {
    SCOPED_TRACE(name);
    hw_records* again = reinterpret_cast<hw_records*>(this);
    EXPECT_EQ(hw_records_open(s, name, RecordSize, &again), HW_EBUSY);
    EXPECT_EQ(again, nullptr);
  }
  // So the door's lock stays its own: no second handle can close it away.
  ASSERT_EQ(hw_records_lock(r), HW_OK);
  EXPECT_FALSE(OthersCanLock());
  EXPECT_EQ(hw_records_unlock(r), HW_OK);
  // Another file opens; the same one again once it is closed.
  hw_records* other = nullptr;
  ASSERT_EQ(hw_records_open(s, "OTHER.DAT", RecordSize, &other), HW_OK);
  EXPECT_EQ(hw_records_close(other), HW_OK);
  EXPECT_EQ(hw_records_close(r), HW_OK);
  r = nullptr;
  ASSERT_EQ(hw_records_open(s, "wall.dat", RecordSize, &r), HW_OK);
  EXPECT_STREQ(hw_err_name(HW_EBUSY), "HW_EBUSY");
  EXPECT_STREQ(hw_strerror(HW_EBUSY), "open already in this process");
}

TEST_F(RecordsTest, AFileIsCutBackToItsFirstRecords) {
  dir.write("WALL.DAT", Record("one") + Record("two") + Record("three") + "thr");
  ASSERT_EQ(hw_records_open(s, "WALL.DAT", RecordSize, &r), HW_OK);
  EXPECT_EQ(hw_records_truncate(r, 4), HW_ERANGE);
  EXPECT_EQ(hw_records_truncate(r, -1), HW_EINVAL);
  EXPECT_EQ(dir.read("WALL.DAT"), Record("one") + Record("two") + Record("three") + "thr") << "nothing cut";
  // The record cut short goes with the rest.
  EXPECT_EQ(hw_records_truncate(r, 3), HW_OK);
  EXPECT_EQ(dir.read("WALL.DAT"), Record("one") + Record("two") + Record("three"));
  EXPECT_EQ(hw_records_truncate(r, 1), HW_OK);
  EXPECT_EQ(hw_records_count(r), 1);
  EXPECT_EQ(hw_records_append(r, Record("new").data()), 1);
  EXPECT_EQ(dir.read("WALL.DAT"), Record("one") + Record("new"));
  {
    // Under another program's lock: waited for, then given up, nothing cut.
    LockHolder other(dir.path + "/WALL.DAT", RecordSize, RecordSize);
    const uint64_t before = Fake.nowMs;
    EXPECT_EQ(hw_records_truncate(r, 0), HW_ELOCKED);
    EXPECT_GE(Fake.nowMs - before, LockPatienceMs);
  }
  EXPECT_EQ(hw_records_count(r), 2);
  // Inside the door's own lock, which it keeps.
  ASSERT_EQ(hw_records_lock(r), HW_OK);
  EXPECT_EQ(hw_records_truncate(r, 0), HW_OK);
  EXPECT_FALSE(OthersCanLock());
  EXPECT_EQ(hw_records_unlock(r), HW_OK);
  EXPECT_EQ(dir.read("WALL.DAT"), "");
  EXPECT_TRUE(OthersCanLock());
}

}  // namespace

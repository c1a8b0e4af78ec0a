// Record files shared between nodes: fixed-size records read, appended,
// replaced and cut back under the kit's bounded locks, the way the game keeps
// its own player and winner files. Every handle given out is in the table of
// open files, so a handle closed already (or never one) is refused, not used.
#include <algorithm>
#include <cstdint>
#include <iterator>
#include <new>

#include "libhingeway/internal.h"
#include "platform/files/files.h"

struct hw_records {
  DosFile file;
  size_t recordSize = 0;
  bool held = false;  // hw_records_lock: the whole file is ours until hw_records_unlock
};

namespace {

// Record files open at once: each holds a descriptor.
constexpr int OpenMax = 64;
hw_records* OpenFiles[OpenMax] = {};

hw_records** SlotOf(const hw_records* r) {
  hw_records** slot = std::find(std::begin(OpenFiles), std::end(OpenFiles), r);
  return slot == std::end(OpenFiles) ? nullptr : slot;
}

// The file path leads to is one this process has open already: its locks
// would be shared with that handle's, and closing either would drop both.
bool OpenAlready(const char* path) {
  for (const hw_records* open : OpenFiles)
    if (open && FileStillNamed(open->file, path)) return true;
  return false;
}

int FromDos(int error) {
  switch (error) {
    case DosError::None: return HW_OK;
    case DosError::FileNotFound:
    case DosError::PathNotFound: return HW_ENOENT;
    case DosError::AccessDenied:
    case DosError::WriteProtected: return HW_EACCES;
    case DosError::LockViolation:
    case DosError::SharingViolation: return HW_ELOCKED;
    case DosError::NotEnoughMemory:
    case DosError::TooManyOpenFiles: return HW_ENOMEM;
    default: return HW_EIO;
  }
}

bool Usable(const hw_records* r) { return r && SlotOf(r) && HwCanWrite(&HwSession); }

// A lock for one operation, given its own patience (the kit counts the
// waits of all the locks of an open file together). Nothing is locked while
// the door holds the whole file: POSIX locks belong to the process, and
// unlocking a part would give up that part of the door's own lock.
struct OperationLock {
  hw_records& r;
  uint64_t offset, length;
  int error = DosError::None;
  bool locked = false;
  OperationLock(hw_records& records, uint64_t at, uint64_t size) : r(records), offset(at), length(size) {
    if (r.held) return;
    r.file.lockWaitedMs = 0;
    error = FileLock(r.file, offset, length);
    locked = error == DosError::None;
  }
  ~OperationLock() {
    if (locked) FileUnlock(r.file, offset, length);
  }
};

long RecordCount(hw_records& r, int& error) {
  uint64_t size = 0;
  error = FileSize(r.file, size);
  return error == DosError::None ? long(size / r.recordSize) : 0;
}

uint64_t At(const hw_records& r, long index) { return uint64_t(index) * r.recordSize; }

// A record number whose place a file can have.
bool Placeable(const hw_records& r, long index) {
  return index >= 0 && uint64_t(index) < uint64_t(INT64_MAX) / r.recordSize;
}

// Reads or writes the record at index in place, under its own lock: HW_ERANGE
// for one past the file's end.
template <typename Transfer>
int AtRecord(hw_records& r, long index, Transfer transfer) {
  OperationLock lock(r, At(r, index), r.recordSize);
  if (lock.error != DosError::None) return FromDos(lock.error);
  int error = DosError::None;
  if (index >= RecordCount(r, error)) return error != DosError::None ? FromDos(error) : int(HW_ERANGE);
  error = FileSeek(r.file, At(r, index));
  return error != DosError::None ? FromDos(error) : transfer();
}

}  // namespace

extern "C" {

int hw_records_open(hw_session* s, const char* path, size_t record_size, hw_records** records) {
  if (records) *records = nullptr;
  if (const int state = HwWriteState(s); state != HW_OK) return state;
  if (!records || !HwTextFits(path, 255) || !*path || record_size == 0 || record_size > HW_RECORD_MAX)
    return HW_EINVAL;
  if (OpenAlready(path)) return HW_EBUSY;
  hw_records** slot = SlotOf(nullptr);
  if (!slot) return HW_ENOMEM;
  hw_records* r = new (std::nothrow) hw_records;
  if (!r) return HW_ENOMEM;
  r->recordSize = record_size;
  const int error = HwGuard([&] { return FileOpenOrCreate(r->file, path); });
  if (error != DosError::None) {
    delete r;
    return error < 0 ? error : FromDos(error);
  }
  *slot = r;
  *records = r;
  return HW_OK;
}

long hw_records_count(hw_records* r) {
  if (!Usable(r)) return HW_EINVAL;
  int error = DosError::None;
  const long count = RecordCount(*r, error);
  return error == DosError::None ? count : FromDos(error);
}

int hw_records_read(hw_records* r, long index, void* record) {
  if (!Usable(r) || !record || index < 0) return HW_EINVAL;
  if (!Placeable(*r, index)) return HW_ERANGE;
  return HwGuard([&] {
    return AtRecord(*r, index, [&] {
      size_t got = 0;
      if (const int error = FileRead(r->file, record, r->recordSize, got); error != DosError::None)
        return FromDos(error);
      return got == r->recordSize ? int(HW_OK) : int(HW_ERANGE);  // cut short meanwhile by another program
    });
  });
}

long hw_records_append(hw_records* r, const void* record) {
  if (!Usable(r) || !record) return HW_EINVAL;
  return HwGuard([&] {
    // The whole file, including the record still to be added behind its end.
    OperationLock lock(*r, 0, 0);
    if (lock.error != DosError::None) return long(FromDos(lock.error));
    int error = DosError::None;
    const long index = RecordCount(*r, error);
    // A record cut short at the end is written over.
    if (error == DosError::None) error = FileSeek(r->file, At(*r, index));
    if (error == DosError::None) error = FileWrite(r->file, record, r->recordSize);
    return error == DosError::None ? index : long(FromDos(error));
  });
}

int hw_records_replace(hw_records* r, long index, const void* record) {
  if (!Usable(r) || !record || index < 0) return HW_EINVAL;
  if (!Placeable(*r, index)) return HW_ERANGE;
  return HwGuard([&] {
    return AtRecord(*r, index, [&] { return FromDos(FileWrite(r->file, record, r->recordSize)); });
  });
}

int hw_records_lock(hw_records* r) {
  if (!Usable(r)) return HW_EINVAL;
  if (r->held) return HW_ESTATE;
  return HwGuard([&] {
    r->file.lockWaitedMs = 0;
    const int error = FileLock(r->file, 0, 0);
    r->held = error == DosError::None;
    return FromDos(error);
  });
}

int hw_records_unlock(hw_records* r) {
  if (!Usable(r)) return HW_EINVAL;
  if (!r->held) return HW_ESTATE;
  r->held = false;
  return FromDos(FileUnlock(r->file, 0, 0));
}

int hw_records_truncate(hw_records* r, long count) {
  if (!Usable(r) || count < 0) return HW_EINVAL;
  if (!Placeable(*r, count)) return HW_ERANGE;
  return HwGuard([&] {
    OperationLock lock(*r, 0, 0);
    if (lock.error != DosError::None) return FromDos(lock.error);
    int error = DosError::None;
    if (count > RecordCount(*r, error)) return error != DosError::None ? FromDos(error) : int(HW_ERANGE);
    // A record cut short behind the last one kept goes too.
    return FromDos(FileTruncate(r->file, At(*r, count)));
  });
}

int hw_records_close(hw_records* r) {
  hw_records** slot = r ? SlotOf(r) : nullptr;
  if (!slot) return HW_EINVAL;
  if (r->held) FileUnlock(r->file, 0, 0);
  const int error = FileClose(r->file);
  *slot = nullptr;
  delete r;
  return FromDos(error);
}

}  // extern "C"

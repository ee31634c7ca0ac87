// Reading the records directly, rather than through opendir, spares the
// fstat that opendir makes of every directory, and lets the buffer be large
// enough to hold most directories whole, which the listing cache then goes
// over again instead of reading the directory a second time.

#include "win32/posix/Records.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "win32/posix/Windows.h"

namespace {

static_assert(sizeof(dirent64::d_name) <= MAX_PATH, "every entry name fits cFileName");
static_assert(sizeof(dirent64::d_off) == sizeof(off_t), "a record's position is an lseek offset");
static_assert(sizeof(dirent64::d_ino) == sizeof(ino_t), "a record's inode is a stat's");

// Room for the listing of a directory of some 6,000 entries, which is then
// read whole and need not be read again for the walker's second listing. A
// smaller directory leaves most of the buffer untouched, and so not in
// memory.
constexpr std::size_t kRecordBufferSize = 256 * 1024;

using RecordBuffer = std::unique_ptr<std::byte[]>;

// Record buffers outlive their readers: a walk opens and closes a search in
// every directory, and malloc hands a block this large back to the system
// when it is freed, only to ask for it again for the next search.
class BufferPool {
 public:
  RecordBuffer Take() {
    if (free_.empty()) return RecordBuffer(new std::byte[kRecordBufferSize]);
    RecordBuffer buffer = std::move(free_.back());
    free_.pop_back();
    return buffer;
  }
  void Give(RecordBuffer buffer) noexcept {
    if (buffer == nullptr || free_.size() >= kKept) return;
    try {
      free_.push_back(std::move(buffer));
    } catch (const std::bad_alloc&) {
      // The buffer is released with its pointer instead.
    }
  }

 private:
  static constexpr std::size_t kKept = 8;
  std::vector<RecordBuffer> free_;
};

// Never destroyed: a reader that outlives main (a parked search) gives its
// buffer back when it is destroyed among the other objects of static
// storage, in whatever order they go.
BufferPool& Pool() {
  static BufferPool* const pool = new BufferPool;
  return *pool;
}

// The fields of a record are read at their offsets: the buffer holds
// records of different lengths, none of them a whole dirent64.
template <typename T>
T FieldAt(const std::byte* at, std::size_t offset) {
  T value;
  std::memcpy(&value, at + offset, sizeof value);
  return value;
}

Posix::Record ReadRecord(const std::byte* at, unsigned short length) {
  Posix::Record record;
  record.type = FieldAt<unsigned char>(at, offsetof(dirent64, d_type));
  record.inode = FieldAt<ino_t>(at, offsetof(dirent64, d_ino));
  record.next = FieldAt<off_t>(at, offsetof(dirent64, d_off));
  record.name = reinterpret_cast<const char*>(at + offsetof(dirent64, d_name));
  record.nameBytes = length - offsetof(dirent64, d_name);
  return record;
}

}  // namespace

namespace Posix {

void RecordReader::Open(Descriptor directory) {
  records_ = Pool().Take();
  fd_ = std::move(directory);
  StartFromTop();
}

bool RecordReader::Resume(Descriptor directory, off_t position) {
  if (lseek(directory.get(), position, SEEK_SET) < 0) return false;
  records_ = Pool().Take();
  fd_ = std::move(directory);
  fromStart_ = false;
  return true;
}

void RecordReader::Close() noexcept {
  fd_.Reset();
  Pool().Give(std::move(records_));
  filled_ = 0;
  at_ = 0;
  whole_ = false;
}

std::optional<Record> RecordReader::Next(int& error) {
  if (at_ >= filled_) {
    error = 0;
    if (whole_) return std::nullopt;
    const ssize_t got = getdents64(fd_.get(), records_.get(), kRecordBufferSize);
    if (got <= 0) {
      whole_ = got == 0 && fromStart_ && reads_ == 1;
      if (got < 0) error = errno;
      return std::nullopt;
    }
    filled_ = static_cast<std::size_t>(got);
    at_ = 0;
    ++reads_;
  }
  const std::byte* at = records_.get() + at_;
  const auto length = FieldAt<unsigned short>(at, offsetof(dirent64, d_reclen));
  at_ += length;
  Record record = ReadRecord(at, length);
  position_ = record.next;
  return record;
}

bool RecordReader::ReadAgain() {
  if (lseek(fd_.get(), 0, SEEK_SET) != 0) return false;
  StartFromTop();
  return true;
}

void RecordReader::StartFromTop() noexcept {
  filled_ = 0;
  at_ = 0;
  position_ = 0;
  fromStart_ = true;
  reads_ = 0;
  whole_ = false;
}

bool RecordReader::IsDirectory(const Record& record) const {
  if (record.type != DT_UNKNOWN) return record.type == DT_DIR;
  struct stat status;
  return fstatat(fd_.get(), record.name, &status, AT_SYMLINK_NOFOLLOW) == 0 &&
         S_ISDIR(status.st_mode);
}

}  // namespace Posix

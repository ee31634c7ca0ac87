// Reading the records directly, rather than through opendir, spares the
// fstat that opendir makes of every directory, and lets the reader keep a
// listing whole, which the listing cache then goes over again instead of
// reading the directory a second time: a large directory costs as much to
// read as to stat its entries.

#include "win32/posix/Records.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "win32/posix/RecordBuffers.h"
#include "win32/posix/Windows.h"

namespace {

static_assert(sizeof(dirent64::d_name) <= sizeof(WIN32_FIND_DATAA::cFileName),
              "every entry name fits cFileName");
static_assert(sizeof(dirent64::d_off) == sizeof(off_t), "a record's position is an lseek offset");
static_assert(sizeof(dirent64::d_ino) == sizeof(ino_t), "a record's inode is a stat's");

// A buffer with less room than this left for the next records is full: the
// largest record fits many times over.
constexpr std::size_t kLeastRoom = 4096;
// What a listing that waits while the walk is below it may keep of its
// buffer, in one of its own size: a chain of directories, each of a few
// entries, keeps a few hundred bytes a level, not a buffer.
constexpr std::size_t kMostSetAside = 16 * 1024;

// The fields of a record are read at their offsets: the buffer holds
// records of different lengths, none of them a whole dirent64.
template <typename T>
T FieldAt(const std::byte* at, std::size_t offset) {
  T value;
  std::memcpy(&value, at + offset, sizeof value);
  return value;
}

}  // namespace

std::unique_ptr<std::byte[]> Posix::RecordBuffers::Take() {
  if (free_.empty()) return std::unique_ptr<std::byte[]>(new std::byte[kRecordBufferSize]);
  std::unique_ptr<std::byte[]> buffer = std::move(free_.back());
  free_.pop_back();
  return buffer;
}

void Posix::RecordBuffers::Give(std::unique_ptr<std::byte[]> buffer) noexcept {
  if (buffer == nullptr || free_.size() >= kKept) return;
  try {
    free_.push_back(std::move(buffer));
  } catch (const std::bad_alloc&) {
    // The buffer is released with its pointer instead.
  }
}

Posix::Record Posix::RecordAt(const std::byte* at) noexcept {
  const auto length = FieldAt<unsigned short>(at, offsetof(dirent64, d_reclen));
  Posix::Record record;
  record.type = FieldAt<unsigned char>(at, offsetof(dirent64, d_type));
  record.inode = FieldAt<ino_t>(at, offsetof(dirent64, d_ino));
  record.next = FieldAt<off_t>(at, offsetof(dirent64, d_off));
  record.name = reinterpret_cast<const char*>(at + offsetof(dirent64, d_name));
  record.nameBytes = length - offsetof(dirent64, d_name);
  return record;
}

namespace Posix {

void RecordReader::Open(Descriptor directory) {
  chunks_.push_back(Chunk{buffers_.Take(), 0, kRecordBufferSize});
  fd_ = std::move(directory);
  StartFromTop();
}

bool RecordReader::Resume(Descriptor directory, off_t position) {
  if (lseek(directory.get(), position, SEEK_SET) < 0) return false;
  chunks_.push_back(Chunk{buffers_.Take(), 0, kRecordBufferSize});
  fd_ = std::move(directory);
  keeping_ = false;
  return true;
}

void RecordReader::Serve(Descriptor directory, std::unique_ptr<std::byte[]> records,
                         std::size_t size) {
  chunks_.push_back(Chunk{std::move(records), size, size});
  fd_ = std::move(directory);
  current_ = 0;
  at_ = 0;
  position_ = 0;
  keeping_ = true;
  whole_ = true;
}

void RecordReader::Close() noexcept {
  fd_.Reset();
  buffers_.keptWithoutDescriptor -= std::exchange(keptWithoutDescriptor_, 0);
  if (!chunks_.empty()) buffers_.extra -= chunks_.size() - 1;
  for (Chunk& chunk : chunks_) GiveBack(chunk);
  chunks_.clear();
  current_ = 0;
  at_ = 0;
  whole_ = false;
}

std::optional<Record> RecordReader::Next(int& error) {
  error = 0;
  while (at_ >= chunks_[current_].filled) {
    if (current_ + 1 < chunks_.size()) {
      ++current_;
      at_ = 0;
    } else if (whole_ || !ReadOn(error)) {
      return std::nullopt;
    }
  }
  const Record record = RecordAt(chunks_[current_].bytes.get() + at_);
  at_ += offsetof(dirent64, d_name) + record.nameBytes;
  position_ = record.next;
  return record;
}

void RecordReader::GiveBack(Chunk& chunk) noexcept {
  if (chunk.capacity == kRecordBufferSize) buffers_.Give(std::move(chunk.bytes));
  chunk.bytes.reset();
}

void RecordReader::CloseKeepingListing() noexcept {
  if (!whole_ && keeping_ && fd_.open()) ReadToEndInPlace();
  std::size_t bytes = 0;
  for (const Chunk& chunk : chunks_) bytes += chunk.capacity;
  if (!whole_ || bytes > kMostKeptWithoutDescriptor - buffers_.keptWithoutDescriptor) {
    Close();
    return;
  }
  fd_.Reset();
  keptWithoutDescriptor_ = bytes;
  buffers_.keptWithoutDescriptor += bytes;
}

// Reads what is left of a listing kept from its start into its last
// buffer, while the space left there takes a read: the records not yet
// delivered keep their places, and so does the cursor over them. A listing
// that does not end there stays as it was read.
void RecordReader::ReadToEndInPlace() noexcept {
  const std::size_t current = current_;
  const std::size_t at = at_;
  const off_t position = position_;
  int error = 0;
  try {
    // With that much space left, ReadOn neither adds a buffer nor lets the
    // earlier ones go.
    while (kRecordBufferSize - chunks_.back().filled >= kLeastRoom && ReadOn(error)) {
    }
  } catch (const std::bad_alloc&) {
    // No whole buffer to read into: the listing stays as it was read.
  }
  current_ = current;
  at_ = at;
  position_ = position;
  SetAside();
}

void RecordReader::SetAside() noexcept {
  if (chunks_.size() != 1 || chunks_[0].capacity != kRecordBufferSize) return;
  Chunk& chunk = chunks_[0];
  // A listing kept whole keeps every record read; else only those not yet
  // delivered matter.
  const std::size_t from = keeping_ ? 0 : at_;
  const std::size_t size = chunk.filled - from;
  if (size > kMostSetAside) return;
  try {
    auto kept = std::make_unique<std::byte[]>(size);
    std::memcpy(kept.get(), chunk.bytes.get() + from, size);
    GiveBack(chunk);
    chunk = Chunk{std::move(kept), size, size};
    at_ -= from;
  } catch (const std::bad_alloc&) {
    // The buffer stays as it is.
  }
}

void RecordReader::TakeWholeBuffer(Chunk& chunk) {
  std::unique_ptr<std::byte[]> buffer = buffers_.Take();
  if (keeping_) std::memcpy(buffer.get(), chunk.bytes.get(), chunk.filled);
  GiveBack(chunk);
  chunk.bytes = std::move(buffer);
  chunk.capacity = kRecordBufferSize;
}

bool RecordReader::ReadOn(int& error) {
  if (chunks_.back().capacity != kRecordBufferSize) TakeWholeBuffer(chunks_.back());
  if (keeping_ && kRecordBufferSize - chunks_.back().filled < kLeastRoom && !AddChunk()) {
    keeping_ = false;
    KeepLastChunkOnly();
  }
  Chunk& chunk = chunks_.back();
  const std::size_t from = keeping_ ? chunk.filled : 0;
  const ssize_t got = getdents64(fd_.get(), chunk.bytes.get() + from, kRecordBufferSize - from);
  if (got <= 0) {
    whole_ = got == 0 && keeping_;
    if (got < 0) error = errno;
    return false;
  }
  chunk.filled = from + static_cast<std::size_t>(got);
  current_ = chunks_.size() - 1;
  at_ = from;
  return true;
}

bool RecordReader::AddChunk() noexcept {
  if (buffers_.extra >= kMostExtraBuffers) return false;
  try {
    chunks_.push_back(Chunk{buffers_.Take(), 0, kRecordBufferSize});
  } catch (const std::bad_alloc&) {
    return false;
  }
  ++buffers_.extra;
  return true;
}

void RecordReader::KeepLastChunkOnly() noexcept {
  if (chunks_.size() > 1) {
    buffers_.extra -= chunks_.size() - 1;
    std::swap(chunks_.front(), chunks_.back());
    for (std::size_t i = 1; i < chunks_.size(); ++i) GiveBack(chunks_[i]);
    chunks_.resize(1);
  }
  current_ = 0;
}

bool RecordReader::ReadAgain() {
  if (lseek(fd_.get(), 0, SEEK_SET) != 0) return false;
  StartFromTop();
  return true;
}

void RecordReader::StartFromTop() noexcept {
  KeepLastChunkOnly();
  chunks_.front().filled = 0;
  at_ = 0;
  position_ = 0;
  keeping_ = true;
  whole_ = false;
}

bool RecordReader::IsDirectory(const Record& record, int directory) {
  if (record.type != DT_UNKNOWN) return record.type == DT_DIR;
  struct stat status;
  return fstatat(directory, record.name, &status, AT_SYMLINK_NOFOLLOW) == 0 &&
         S_ISDIR(status.st_mode);
}

}  // namespace Posix

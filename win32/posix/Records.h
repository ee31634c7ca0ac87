// Reading a directory's records with getdents64.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "win32/posix/Descriptor.h"
#include "win32/posix/RecordBuffers.h"

namespace Posix {

/// The fields of one getdents64 record. `name` points into the reader's
/// buffer and is valid until the reader's next step.
struct Record {
  const char* name;
  std::size_t nameBytes;  // the name, its NUL and the record's padding
  unsigned char type;
  ino_t inode;
  off_t next;  // the position just after this record
};

/// The record that getdents64 wrote at `at`, which takes
/// offsetof(dirent64, d_name) + nameBytes bytes.
Record RecordAt(const std::byte* at) noexcept;

/// A cursor over the records of one open directory, read into buffers that
/// it takes while it holds the descriptor and gives back when it lets the
/// descriptor go. Records come in the order the file system gives them,
/// "." and ".." among them. A listing read from the directory's start is
/// kept whole, in as many buffers as it takes, while all the readers
/// together keep no more than a few MiB; past that a reader reads each
/// buffer over the one before.
class RecordReader {
 public:
  explicit RecordReader(RecordBuffers& buffers) noexcept : buffers_(buffers) {}
  RecordReader(const RecordReader&) = delete;
  RecordReader& operator=(const RecordReader&) = delete;
  ~RecordReader() { Close(); }

  /// Reads `directory`, a descriptor opened for reading, from its start.
  void Open(Descriptor directory);

  /// Reads `directory` on from `position`, a record's `next`: after a
  /// Close, the position that the reader had reached. False (errno set,
  /// the descriptor closed) when the directory cannot seek there.
  bool Resume(Descriptor directory, off_t position);

  /// Goes over `size` bytes of records that getdents64 gave from the start
  /// to the end of `directory`, read by another descriptor of it, as a
  /// whole listing of its own.
  void Serve(Descriptor directory, std::unique_ptr<std::byte[]> records, std::size_t size);

  /// Closes the descriptor and lets the buffers go; the position stays.
  void Close() noexcept;

  /// Closes the descriptor, for a caller short of descriptors. A listing
  /// kept from the directory's start is first read to its end where the
  /// buffer it has holds the rest; kept whole, and within what the readers
  /// may keep so (kMostKeptWithoutDescriptor), the reader goes on over its
  /// records without the descriptor. Any other closes as Close does.
  void CloseKeepingListing() noexcept;
  /// Lets the buffers go as Close does, but gives the descriptor to the
  /// caller to close.
  Descriptor Release() noexcept {
    Descriptor fd = std::move(fd_);
    Close();
    return fd;
  }

  bool open() const noexcept { return fd_.open(); }
  int fd() const noexcept { return fd_.get(); }

  /// Where the next record starts.
  off_t position() const noexcept { return position_; }

  /// True once the reads from the directory's start gave every record it
  /// holds and the reader kept them all: its buffers are then the whole
  /// listing.
  bool whole() const noexcept { return whole_; }

  /// The next record; nothing at the directory's end (`error` 0) or when a
  /// read fails (`error` its errno).
  std::optional<Record> Next(int& error);

  /// Goes over the records of a whole listing again from the first.
  void GoOverAgain() noexcept {
    current_ = 0;
    at_ = 0;
    position_ = 0;
  }

  /// Reads the directory again from its start; false (errno set) when it
  /// cannot seek there.
  bool ReadAgain();

  /// Keeps what a small listing still needs in a block of its own size and
  /// gives its buffer back, for a listing that waits while the walk is in
  /// one of its subdirectories; reading on takes a buffer again.
  void SetAside() noexcept;

  /// Whether the record is a directory: a symbolic link is an entry of its
  /// own, never the directory it leads to. The type costs a stat only when
  /// the file system leaves it unknown, taken in `directory`, a descriptor
  /// of the directory read.
  static bool IsDirectory(const Record& record, int directory);

 private:
  struct Chunk {
    std::unique_ptr<std::byte[]> bytes;
    std::size_t filled = 0;
    std::size_t capacity = 0;  // a whole buffer's, or what SetAside kept
  };

  // Gives a chunk's buffer back to the shared ones, or frees one of its
  // own size.
  void GiveBack(Chunk& chunk) noexcept;
  // Gives `chunk` a whole buffer again, with what it kept, to read on into.
  void TakeWholeBuffer(Chunk& chunk);

  // For a descriptor that stands at its directory's start: nothing read yet.
  void StartFromTop() noexcept;
  // Reads the next records after those kept while the listing can still be
  // kept whole, else over the last buffer; false at the end of the listing
  // or on an error.
  bool ReadOn(int& error);
  // Takes one more buffer for a listing kept whole; false when the readers
  // hold as many as they may, or none is to be had.
  bool AddChunk() noexcept;
  // Lets go of every buffer but the last one read.
  void KeepLastChunkOnly() noexcept;
  // Reads the rest of a listing kept from its start where its last buffer
  // holds it (CloseKeepingListing).
  void ReadToEndInPlace() noexcept;

  RecordBuffers& buffers_;
  Descriptor fd_;
  std::vector<Chunk> chunks_;  // empty while the descriptor is closed
  std::size_t current_ = 0;    // the chunk being gone through
  std::size_t at_ = 0;         // within it
  off_t position_ = 0;
  // The reads began at the directory's start and every record read since
  // is in chunks_.
  bool keeping_ = true;
  bool whole_ = false;
  // The bytes it counts in RecordBuffers::keptWithoutDescriptor while it
  // goes over a whole listing without its descriptor.
  std::size_t keptWithoutDescriptor_ = 0;
};

}  // namespace Posix

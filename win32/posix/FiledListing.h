// A directory's records as a worker of the read-ahead reads them, and the
// copy of them that the walk goes over instead of reading the directory
// itself (FiledListing.cpp).
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

#include "win32/posix/Descriptor.h"
#include "win32/posix/DirectoryTimes.h"
#include "win32/posix/Records.h"

namespace Posix {

/// Every record of a directory, as getdents64 gave them from its start to
/// its end (the bytes it wrote, one read after another), read after
/// `start`; and, where the worker that read them keeps one for the walk,
/// a descriptor of that directory, for the walk to enter it by.
struct FiledListing {
  std::unique_ptr<std::byte[]> records;
  std::size_t size = 0;
  ListingStart start;
  Descriptor directory;
};

/// A cursor over the records of an open directory, for a thread of its own
/// (it shares no buffer with any other reader), that keeps a copy of what it
/// reads when it reads from the directory's start, as long as the copy
/// stays within `mostCopied` bytes.
class CopyingReader {
 public:
  CopyingReader(int directory, bool fromStart, std::size_t mostCopied);
  CopyingReader(const CopyingReader&) = delete;
  CopyingReader& operator=(const CopyingReader&) = delete;

  /// The next record, valid until the next call; nothing at the end
  /// (`error` 0) or when a read fails (`error` its errno).
  std::optional<Record> Next(int& error);

  /// The copy of every record of the directory, read after `start`, once
  /// the records have all been gone through (a last read tells that there
  /// is none after them); nothing when the copy is not the whole listing.
  std::optional<FiledListing> TakeCopy(const ListingStart& start);

 private:
  // Reads the next records; false at the end or on an error (`error`).
  bool ReadOn(int& error);
  void StopCopying() noexcept;

  const int directory_;
  const std::size_t mostCopied_;
  std::unique_ptr<std::byte[]> buffer_;
  std::size_t filled_ = 0;
  std::size_t at_ = 0;
  std::vector<std::byte> copy_;
  bool copying_;
  bool ended_ = false;
};

}  // namespace Posix

// A directory's records as a worker of the read-ahead reads them, with the
// copy of them whole that it files (CopyingReader.cpp).
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

#include "win32/posix/DirectoryTimes.h"
#include "win32/posix/FiledListing.h"
#include "win32/posix/Records.h"

namespace Posix {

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

// glibc's readdir64 reads the same records, but gives no word that none was
// left out; a copy of what getdents64 wrote holds every record the walk's
// own reads would give, "." and ".." and the positions of each among them.

#include "win32/posix/CopyingReader.h"

#include <dirent.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace {

// What one read asks for: glibc's readdir reads as much.
constexpr std::size_t kReadBytes = 32 * 1024;

}  // namespace

Posix::CopyingReader::CopyingReader(int directory, bool fromStart, std::size_t mostCopied)
    : directory_(directory),
      mostCopied_(mostCopied),
      buffer_(new std::byte[kReadBytes]),
      copying_(fromStart) {}

std::optional<Posix::Record> Posix::CopyingReader::Next(int& error) {
  error = 0;
  if (at_ >= filled_ && !ReadOn(error)) return std::nullopt;
  const Record record = RecordAt(buffer_.get() + at_);
  at_ += offsetof(dirent64, d_name) + record.nameBytes;
  return record;
}

bool Posix::CopyingReader::ReadOn(int& error) {
  if (ended_) return false;
  const ssize_t got = getdents64(directory_, buffer_.get(), kReadBytes);
  if (got <= 0) {
    if (got < 0) {
      error = errno;
      StopCopying();
    }
    ended_ = true;
    return false;
  }
  filled_ = static_cast<std::size_t>(got);
  at_ = 0;
  if (copying_ && copy_.size() + filled_ > mostCopied_) StopCopying();
  if (copying_) copy_.insert(copy_.end(), buffer_.get(), buffer_.get() + filled_);
  return true;
}

void Posix::CopyingReader::StopCopying() noexcept {
  copying_ = false;
  std::vector<std::byte>().swap(copy_);
}

std::optional<Posix::FiledListing> Posix::CopyingReader::TakeCopy(const ListingStart& start) {
  int error = 0;
  // The records gone through may be all there are without the read that
  // says so having been made.
  if (copying_ && at_ >= filled_ && ReadOn(error)) StopCopying();
  if (!copying_ || !ended_ || copy_.empty()) return std::nullopt;
  FiledListing listing{std::unique_ptr<std::byte[]>(new std::byte[copy_.size()]), copy_.size(),
                       start, Descriptor()};
  std::memcpy(listing.records.get(), copy_.data(), copy_.size());
  StopCopying();
  return listing;
}

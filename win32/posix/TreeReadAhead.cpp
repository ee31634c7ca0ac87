// Reading a tree's metadata ahead of the walk.
//
// Cold, the walk waits for one read of the disk after another: a directory's
// blocks, then the inode of each of its entries, each read begun only once
// the one before it is done. Worker threads that list the same directories
// and stat the same entries earlier keep many of those reads in flight and
// fill the kernel's caches before the walk gets there. The program's own
// logic stays on its one thread: it makes its own calls in its own order,
// but for the stats of entries and the listings of directories, which the
// workers file (MetadataStore.h) for it to take instead of a call of its own. A
// filed stat or listing is the entry or the directory as it was at a moment
// of the run, which is what a call of the walk's own tells too, and for one
// that stays as it is both are the same; what is not filed when the walk
// gets there, the walk reads itself. A directory listed whole is filed with
// a copy of the descriptor it was read by, which the walk enters it by
// (Walk.cpp); the descriptors the walk is done with come back to
// the store, for the worker that files next to close.
//
// The workers go through the tree in the walk's own order, just ahead of
// it: they share a queue of jobs, the first in the walk's order first (a
// directory's subdirectories in the order the file system lists them, the
// entries of a large directory after everything below it). A job lists a
// directory, or a slice of a large one, or stats a batch of the entries of
// a large one, so that one directory's reads are spread over the workers
// too.
//
// The read-ahead is only ever a help, so it gives way rather than get in the
// way:
// - It reads only what the walk will go through, never more. It starts when
//   a recursive walk goes down from the directory it started in into a
//   subdirectory that its own search found, and reads that start
//   directory's tree; a walk without recursion starts no worker, nor does
//   one that goes down by a name below each subdirectory (a mask that names
//   a directory), which enters only some of them. A new start ends the
//   read-ahead of the tree before. The workers pass over what the walk
//   passes over: symbolic links (followed by no step of theirs), names that
//   begin with a dot unless the walk lists them, the directories that /e
//   leaves out, and with the walk kept to one file system, every directory
//   on another device than the start.
// - Nothing waits for a worker, not even the end of the run: a worker stuck
//   in a call to a file system that does not answer is left behind, and the
//   process ends as it would without it. But a thread stuck in such a call
//   keeps the ended process from being reaped, so that no worker makes a
//   call to a file system that the walk has not met yet: a mount root (on
//   another device, or one the kernel marks so) is looked at only from what
//   the kernel holds already (AT_STATX_DONT_SYNC), its owner is left to the
//   walk, and its listing waits until the walk has listed a directory of
//   that file system (JobQueue::GiveOnceEntered). Where a file server does
//   not answer, tarvex waits on it only where find would.
// - It goes on with a few workers when what it reads is already in memory:
//   when most of its first jobs read nothing from the device (the thread's
//   own count of blocks read), waited for nothing (a file server's answer
//   reads no block either) and cost little processor time per name, the
//   cache is warm. There a few workers still take the walk's stats off its
//   thread, but more would only contend with each other in the kernel,
//   for processor time and no speed; where no more than those few would
//   be left the walk a processor of its own, they all stop. A name whose
//   inode the kernel must still build, even from blocks it holds, costs
//   several times what a cached one costs; what a cached one costs on this
//   machine, under its load of the moment, each job measures at its end,
//   by a stat of a few of its names again. The question is settled once,
//   by the first jobs: later on, a few cached ones in a row are only a
//   part of the tree that the walk or the kernel's own read-ahead has been
//   through.
// - Each worker holds one descriptor at a time (two for a moment on its way
//   down a path), and the read-ahead ends as soon as one of them lands in
//   the upper half of the process's limit, or the walk finds itself without
//   a descriptor.
// - Pending jobs are bounded in bytes; past the bound a worker stats a batch
//   itself, and leaves a subdirectory to the walk alone. What is filed is
//   bounded in bytes too, and so is what the walk takes of it for one
//   directory (ServedStats.h), so that the workers' memory does not grow
//   with the size of a directory.
// - Memory short (an allocation that fails) stops every worker: what they
//   filed stays for the walk, which must not go short for them. Where the
//   process's memory is limited (`ulimit -v`), none starts at all
//   (ReadAhead.cpp). Each worker's state is its own loop's, passed down:
//   no thread_local, whose destructor glibc must register, and aborts the
//   process where it finds no memory for it.
// - Where the process may run on one processor only, it starts no worker:
//   there the workers would only take turns with the walk.
// - Whatever fails (a directory that cannot be opened, memory, a thread that
//   cannot be started) means that much less read-ahead, never an error nor
//   another result.

#include "win32/posix/TreeReadAhead.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "win32/posix/BriefLock.h"
#include "win32/posix/CopyingReader.h"
#include "win32/posix/Descriptor.h"
#include "win32/posix/DirectoryTimes.h"
#include "win32/posix/HashSlices.h"
#include "win32/posix/Identity.h"
#include "win32/posix/JobQueue.h"
#include "win32/posix/MetadataStore.h"
#include "win32/posix/OpenBeneath.h"
#include "win32/posix/ServedStats.h"
#include "win32/posix/Walk.h"
#include "win32/posix/WalkOrder.h"
#include "win32/posix/WalkRules.h"
#include "win32/posix/WarmCache.h"
#include "win32/posix/WorkerPool.h"

namespace {

// A worker's frames are small: its buffers are on the heap.
constexpr std::size_t kWorkerStackSize = 256 * 1024;
// Entries of one directory that a worker hands to the others as one job:
// enough that a job outweighs its handing over under the queue's lock, few
// enough that one large directory is spread over every worker (100,000
// names are 781 jobs).
constexpr std::size_t kBatchSize = 128;
// Jobs waiting for a worker: the names of some 200,000 entries, or as many
// directories' paths. A directory's batches that find the queue full are
// stated by the worker that listed it, alone, while the walk goes past
// them: the queue holds those of a directory of 100,000 files, whose
// batches 1 MiB did not hold. With the window of filed stats below it
// keeps the peak memory within a few MiB of the walk's without workers
// whatever the directory (bench/README.md, "The read-ahead's pending jobs
// and window in memory").
constexpr std::size_t kMostPendingBytes = 4 * 1024 * 1024;
// The names of a directory's subdirectories that a worker keeps to give
// them to the others (GiveSubdirectories): a part of the jobs they make.
constexpr std::size_t kMostSubdirectoryNames = 256 * 1024;
// The window of filed stats and listings ahead of the walk (up to twice
// that while the workers busy when it fills up file what they read): an
// entry's stat takes 16 bytes and its name, a directory some 300 more, a
// listing its records; some 10,000 entries with their listings, which the
// workers take a few milliseconds to stat on a warm cache. What it costs
// is more than its bytes: each worker's malloc arena keeps the most it
// ever held of the window, so that a larger one keeps the walk well above
// its peak without workers (bench/README.md, as for the jobs above).
constexpr std::size_t kMostFiledBytes = 1024 * 1024;
// What the walk holds of the stats of the directory it is in, taken from
// the store (ServedStats.h): a few batches' worth beyond the store's window.
constexpr std::size_t kMostServedBytes = 256 * 1024;
// The largest listing a worker keeps for the walk: what the walk reads in
// one buffer of its own (RecordBuffers.h), some 6,000 entries. A larger
// directory is rare, and listed in slices where it is hash-indexed.
constexpr std::size_t kMostCopiedBytes = 256 * 1024;

// Names listed before the read-ahead tells whether a directory to slice is
// in memory already.
constexpr std::size_t kSliceProbeNames = 256;

// The most directories whose filed stats the read-ahead holds open: about
// as many as the window's bytes hold of small directories, so that the
// descriptors it may hold are known before it starts (GrowDescriptorTable).
constexpr std::size_t kMostFiledDirectories = 1024;
// Descriptors above those the read-ahead may hold that the table is grown
// for as well: the walk's own, a few levels of its way down.
constexpr int kWalkDescriptors = 64;

// The bound of directories whose filed stats the read-ahead holds open
// (the store holds up to twice that): half of its own part of the
// descriptors, less what its workers hold, and no more than
// kMostFiledDirectories.
std::size_t FiledDirectories(int highestDescriptor) noexcept {
  const int most = (highestDescriptor + 1) / 4 - static_cast<int>(Posix::kMostWorkers);
  return most > 0 ? std::min(static_cast<std::size_t>(most), kMostFiledDirectories) : 0;
}

// Grows the process's table of descriptors to hold `highest`, by a
// descriptor opened there a moment, as `fd`'s copy. The kernel grows the
// table by doubling it as higher descriptors are opened, and a doubling
// while other threads of the process run waits for an RCU grace period
// (expand_files): before any worker starts, the table is grown once to
// what the read-ahead may hold. How large the table starts depends on the
// process that started tarvex, so that without this the same build was
// slower under one shell than under another.
void GrowDescriptorTable(int fd, int highest) noexcept {
  if (const int grown = fcntl(fd, F_DUPFD_CLOEXEC, highest); grown >= 0) close(grown);
}

std::string Child(const std::string& directory, std::string_view name) {
  if (directory == ".") return std::string(name);
  std::string path;
  path.reserve(directory.size() + 1 + name.size());
  path.append(directory).append(1, '/').append(name);
  return path;
}

}  // namespace

Posix::TreeReadAhead::TreeReadAhead(Descriptor root, int highestDescriptor, Rules rules)
    : root_(std::move(root)),
      highestDescriptor_(highestDescriptor),
      rules_(std::move(rules)),
      queue_(kMostPendingBytes),
      store_(kMostFiledBytes, FiledDirectories(highestDescriptor)),
      served_(kMostServedBytes) {}

bool Posix::TreeReadAhead::Start(unsigned workers) {
  struct stat status;
  if (fstat(root_.get(), &status) != 0) return false;
  queue_.Entered(status.st_dev);
  if (!queue_.Give(Job{".", {}, {}})) return false;
  planned_ = workers;
  // The store's directories, up to twice its bound, and each worker's two.
  const std::size_t held = 2 * store_.mostDirectories() + 2 * static_cast<std::size_t>(workers);
  GrowDescriptorTable(
      root_.get(),
      std::min(highestDescriptor_, root_.get() + static_cast<int>(held) + kWalkDescriptors));
  // Each worker holds the read-ahead: it ends with the last of them or
  // with the walk's hold, whichever comes later.
  const std::shared_ptr<TreeReadAhead> hold = shared_from_this();
  return Posix::StartDetached(workers, kWorkerStackSize, [hold] { hold->Work(); }) > 0;
}

void Posix::TreeReadAhead::Work() {
  const unsigned number = numbered_.fetch_add(1, std::memory_order_relaxed);
  Job job;
  Retired retired;
  bool first = true;
  while (number < allowed_.load(std::memory_order_relaxed) && Take(job)) {
    // A thread's first job also pays for the thread's start (its stack, its
    // memory arena): it tells nothing of the cache.
    const bool judged = !first && !judge_.Settled();
    const Cost before = judged ? CostSoFar() : Cost();
    Effort effort;
    try {
      effort = job.names.empty() ? List(job, judged, retired) : StatBatch(job, judged, retired);
    } catch (const std::bad_alloc&) {
      // Memory is short: the workers stop rather than take what the walk
      // may need. What they filed stays for the walk.
      StopWorkers();
    } catch (const std::exception&) {
      // A name too long for a string: that much less read-ahead.
    }
    Finish(judged ? std::optional(FoundCached(before, CostSoFar(), effort)) : std::nullopt);
    first = false;
  }
}

// Waits until the walk has taken enough of what was filed for more to be
// filed; false when the read-ahead stops.
bool Posix::TreeReadAhead::WaitForRoom() {
  if (roomy_.load(std::memory_order_relaxed)) return !Stopping();
  std::unique_lock lock(storeMutex_);
  room_.wait(lock, [this] { return Stopping() || store_.HasRoom(); });
  return !Stopping();
}

// The next job, once there is room to file what it reads; false when the
// read-ahead stops or every job is done.
bool Posix::TreeReadAhead::Take(Job& job) { return WaitForRoom() && queue_.Take(job); }

void Posix::TreeReadAhead::Finish(std::optional<bool> cached) {
  queue_.Finish();
  if (!cached || !judge_.Count(*cached)) return;
  // Warm: a few workers still save the walk its calls, more would only
  // cost processor time.
  if (const unsigned warm = Posix::WarmWorkers(planned_); warm > 0) {
    allowed_.store(warm, std::memory_order_relaxed);
  } else {
    StopWorkers();
  }
}

// Gives `job` to the workers as JobQueue::Give does, its waits for the
// queue's lock counted in `effort`.
bool Posix::TreeReadAhead::Give(Job&& job, Effort& effort) {
  const Posix::HandingOver handing(effort, false);
  return queue_.Give(std::move(job));
}

void Posix::TreeReadAhead::Stop() noexcept {
  StopWorkers();
  std::lock_guard lock(storeMutex_);
  store_.Clear();
  filing_ = false;
}

// Stops the workers; what they filed stays for the walk to take.
void Posix::TreeReadAhead::StopWorkers() noexcept {
  queue_.Stop();
  // Under the store's lock, so that no worker waiting for room misses it.
  std::lock_guard lock(storeMutex_);
  room_.notify_all();
}

// Whether `fd`, just opened, shows the process short of descriptors: it
// lies past the highest the read-ahead may hold, or none was opened for
// want of a descriptor or of memory.
bool Posix::TreeReadAhead::ShortOfDescriptors(const Posix::Descriptor& fd) const noexcept {
  return fd.get() > highestDescriptor_ ||
         (!fd.open() && (errno == EMFILE || errno == ENFILE || errno == ENOMEM));
}

// Keeps `fd`, just opened, while the process is not short of descriptors,
// else closes it and stops the read-ahead. Closes it too where it is of a
// directory on another device than the start's and the walk keeps to one
// file system: the read-ahead passes over that directory.
Posix::Descriptor Posix::TreeReadAhead::KeepOrStop(Posix::Descriptor fd) {
  if (ShortOfDescriptors(fd)) {
    fd.Reset();
    Stop();
  }
  struct stat status;
  if (fd.open() && rules_.device && (fstat(fd.get(), &status) != 0 || !Enters(status.st_dev))) {
    fd.Reset();
  }
  return fd;
}

// Opens `name` in `at` (the root when none), as KeepOrStop keeps it.
Posix::Descriptor Posix::TreeReadAhead::OpenIn(const Posix::Descriptor& at, const char* name,
                                               int flags) {
  return KeepOrStop(Posix::Descriptor(openat(at.open() ? at.get() : root_.get(), name,
                                             flags | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)));
}

// A descriptor of `directory`, a path from the root, or none. Since the
// listing that gave the path, a name on the way may have been replaced by
// a symbolic link out of the tree, which no step follows: the path is
// walked in one call that follows none, else a name at a time, each opened
// in the one before. A call that met a rename on the way (EAGAIN), or a
// mount point where the walk keeps to one device (EXDEV, where the steps
// compare devices instead), is made again by steps.
Posix::Descriptor Posix::TreeReadAhead::OpenDirectory(const std::string& directory, int flags) {
  if (directory.find('/') != std::string::npos) {
    Posix::Descriptor fd(Posix::OpenBeneath(root_.get(), directory.c_str(),
                                            flags | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC,
                                            rules_.device.has_value()));
    if (fd.open() || (errno != ENOSYS && errno != EAGAIN && errno != EXDEV)) {
      return KeepOrStop(std::move(fd));
    }
  }
  Posix::Descriptor at;
  std::string name;
  for (std::size_t start = 0;;) {
    const std::size_t slash = directory.find('/', start);
    if (slash == std::string::npos) return OpenIn(at, directory.c_str() + start, flags);
    name.assign(directory, start, slash - start);
    at = OpenIn(at, name.c_str(), O_PATH);
    if (!at.open()) return at;
    start = slash + 1;
  }
}

// Whether the walk passes over the entry `name`, whatever it is. The walk
// also examines a dot name that its mask gives without wildcards, but a
// walk with such a mask has no read-ahead: its first step into a directory
// that it found goes on below it to the mask, which ends the read-ahead
// (ReadAhead.cpp), so no worker needs that rule.
bool Posix::TreeReadAhead::PassesOver(const char* name) const noexcept {
  return Posix::IsHiddenName(name, rules_.dotNames);
}

// Whether a subdirectory on `device` lies where the walk goes.
bool Posix::TreeReadAhead::Enters(dev_t device) const noexcept {
  return !rules_.device || device == *rules_.device;
}

// The entry `name` of `directory` (whose device `listedDevice` is, once
// looked up) when it is a directory, from what the kernel holds of it
// already: AT_STATX_DONT_SYNC asks no file server, so that a mount root
// is told without a call to the file system mounted there. Nothing when it
// is no directory, or cannot be looked at.
std::optional<Posix::TreeReadAhead::Subdirectory> Posix::TreeReadAhead::LookAt(
    int directory, const char* name, std::optional<dev_t>& listedDevice) {
  struct statx status;
  if (statx(directory, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT | AT_STATX_DONT_SYNC, STATX_TYPE,
            &status) != 0 ||
      !S_ISDIR(status.stx_mode)) {
    return std::nullopt;
  }
  const dev_t device = makedev(status.stx_dev_major, status.stx_dev_minor);
  if ((status.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0) {
    return Subdirectory{device, (status.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0};
  }
  // A kernel that does not tell mount roots: one on another device is one.
  if (!listedDevice) {
    struct stat listed;
    if (fstat(directory, &listed) != 0) return std::nullopt;
    listedDevice = listed.st_dev;
  }
  return Subdirectory{device, device != *listedDevice};
}

// The full path of `directory`, a path from the root, for the masks of /e
// that hold a '/'.
std::string Posix::TreeReadAhead::FullPathOf(const std::string& directory) const {
  if (directory == ".") return rules_.rootPath;
  std::string path = rules_.rootPath;
  if (path != "/") path += '/';
  return path += directory;
}

// Whether the walk leaves out the subdirectory `name` of the directory whose
// full path is `above` (empty where no mask asks for it): neither its entry
// nor anything below it is read.
bool Posix::TreeReadAhead::LeavesOut(const std::string& above, const char* name) const {
  return Posix::LeavesOutDirectories() && Posix::LeavesOut(above, name);
}

// Reads the directory's entries, or those of its slice, stats those that are
// not directories (a subdirectory's inode is read when it is listed in turn)
// and gives its subdirectories to the workers. A large hash-indexed
// directory is first cut into slices, of which this job lists the first.
Posix::Effort Posix::TreeReadAhead::List(Job& job, bool measured, Retired& retired) {
  Effort effort;
  effort.measured = measured;
  const Posix::ListingStart listingStart = Posix::StartListing();
  Posix::Descriptor fd = OpenDirectory(job.directory, O_RDONLY | O_NONBLOCK);
  if (!fd.open()) return effort;
  // A directory to slice lists its first slice here; the other slices go
  // to the workers only when its first names had to wait for the device.
  std::uint32_t slicesToGive = 0;
  Posix::WalkPlace& place = job.place;
  if (place.slices == 0) {
    const std::uint32_t slices = Posix::SlicesOf(fd.get());
    if (slices > 1) {
      slicesToGive = slices;
      place = Posix::SlicePlace(place.key, 0, slices);
    }
  }
  off_t end = place.slices > 1 && place.slice + 1 < place.slices
                  ? Posix::SliceStart(place.slice + 1, place.slices)
                  : std::numeric_limits<off_t>::max();
  off_t at = place.slices > 1 ? Posix::SliceStart(place.slice, place.slices) : 0;
  if (at != 0 && lseek(fd.get(), at, SEEK_SET) != at) return effort;
  Posix::CopyingReader reader(fd.get(), at == 0, kMostCopiedBytes);
  const int streamFd = fd.get();
  std::string batch;
  std::size_t batched = 0;
  std::uint32_t batches = 0;
  std::string subdirectories;
  std::uint32_t subdirectoriesSeen = 0;
  std::vector<MountRoot> mountRoots;
  std::optional<dev_t> listedDevice;
  const std::string above = Posix::LeavesOutByPath() ? FullPathOf(job.directory) : std::string();
  const Cost start = CostSoFar();
  for (;;) {
    std::optional<Posix::Record> entry;
    int error = 0;
    while (at < end && (slicesToGive == 0 || effort.names < kSliceProbeNames) &&
           (entry = reader.Next(error))) {
      if (Stopping()) return effort;
      at = entry->next;
      ++effort.names;
      const char* name = entry->name;
      if (PassesOver(name)) continue;
      unsigned char type = entry->type;
      // A directory that /e leaves out is not even looked at, where the
      // listing tells what it is.
      if (type == DT_DIR && LeavesOut(above, name)) continue;
      std::optional<Posix::TreeReadAhead::Subdirectory> subdirectory;
      // An entry looked at here has been read ahead already, unless it is a
      // directory to go into.
      if (type == DT_UNKNOWN || type == DT_DIR) {
        subdirectory = LookAt(streamFd, name, listedDevice);
        if (!subdirectory || !Enters(subdirectory->device)) continue;
        if (type == DT_UNKNOWN && LeavesOut(above, name)) continue;
        type = DT_DIR;
      }
      const std::size_t length = std::strlen(name) + 1;
      if (type == DT_DIR && subdirectories.size() < kMostSubdirectoryNames) {
        if (subdirectory->mountRoot)
          mountRoots.push_back({subdirectoriesSeen, subdirectory->device});
        subdirectories.append(name, length);
        ++subdirectoriesSeen;
      }
      // A mount root's owner is the walk's to ask for: a worker makes no
      // call to a file system that the walk has not met.
      if (subdirectory && subdirectory->mountRoot) continue;
      // The walk asks for the owner of every entry, subdirectories too, in
      // the listing's order, which the stats are filed in.
      batch.append(name, length);
      if (++batched == kBatchSize) {
        HandOver(job, batches++, streamFd, listingStart, batch, effort, retired);
        batched = 0;
      }
    }
    if (slicesToGive == 0 || !entry) break;
    // Cached, slicing would only have the workers crowd the walk.
    if (!WaitedSince(start) || !GiveSlices(job, slicesToGive, effort)) {
      end = std::numeric_limits<off_t>::max();
    }
    slicesToGive = 0;
  }
  // Not cut into slices, it was listed whole.
  std::optional<Posix::FiledListing> listing;
  if (end == std::numeric_limits<off_t>::max()) listing = reader.TakeCopy(listingStart);
  if (listing) listing->directory = ForTheWalk(streamFd);
  StatNames(streamFd, job, listingStart, batch, effort, listing ? &*listing : nullptr, retired);
  if (measured) effort.cachedStatNanoseconds = CachedStatNanoseconds(streamFd, batch);
  fd.Reset();
  GiveSubdirectories(job, subdirectories, mountRoots, effort);
  return effort;
}

// Gives the slices after `first`, the directory's first slice, to the
// workers; false when none could be given. Those that could not be given
// are not read ahead.
bool Posix::TreeReadAhead::GiveSlices(const Job& first, std::uint32_t slices, Effort& effort) {
  const std::string place = Posix::DirectoryPlace(first.place);
  for (std::uint32_t slice = 1; slice < slices; ++slice) {
    if (!Give(Job{first.directory, {}, Posix::SlicePlace(place, slice, slices)}, effort)) {
      return slice > 1;
    }
  }
  return true;
}

// Gives a full batch to the workers, or stats it here when no more may be
// pending.
void Posix::TreeReadAhead::HandOver(const Job& job, std::uint32_t index, int fd,
                                    const Posix::ListingStart& start, std::string& batch,
                                    Effort& effort, Retired& retired) {
  Job batchJob{job.directory, std::move(batch), Posix::BatchPlace(job.place, index)};
  // Give moves from the job only when it takes it: on false it is intact.
  if (!Give(std::move(batchJob), effort)) {
    // NOLINTNEXTLINE(bugprone-use-after-move)
    StatNames(fd, batchJob, start, batchJob.names, effort, nullptr, retired);
  }
  batch.clear();
}

void Posix::TreeReadAhead::GiveSubdirectories(const Job& job, std::string_view names,
                                              const std::vector<MountRoot>& mountRoots,
                                              Effort& effort) {
  // No more jobs than the queue may hold: those past it would not be
  // taken, and a directory of many subdirectories made them take several
  // times the bound in each worker that listed one.
  std::vector<Job> subdirectories;
  std::size_t bytes = 0;
  std::uint32_t index = 0;
  auto mountRoot = mountRoots.begin();
  for (std::size_t at = 0; at < names.size() && bytes < kMostPendingBytes; ++index) {
    const std::size_t end = names.find('\0', at);
    Job subdirectory{Child(job.directory, names.substr(at, end - at)),
                     {},
                     Posix::SubdirectoryPlace(job.place, index)};
    at = end + 1;
    if (mountRoot != mountRoots.end() && mountRoot->index == index) {
      const Posix::HandingOver handing(effort, false);
      queue_.GiveOnceEntered(std::move(subdirectory), (mountRoot++)->device);
      continue;
    }
    bytes += subdirectory.Bytes();
    subdirectories.push_back(std::move(subdirectory));
  }
  if (subdirectories.empty()) return;
  const Posix::HandingOver handing(effort, false);
  queue_.GiveAll(subdirectories);
}

Posix::Effort Posix::TreeReadAhead::StatBatch(const Job& job, bool measured, Retired& retired) {
  Effort effort;
  effort.measured = measured;
  const Posix::ListingStart start = Posix::StartListing();
  const Posix::Descriptor fd = OpenDirectory(job.directory, O_PATH);
  if (!fd.open()) return effort;
  StatNames(fd.get(), job, start, job.names, effort, nullptr, retired);
  effort.names = kBatchSize;
  if (measured) effort.cachedStatNanoseconds = CachedStatNanoseconds(fd.get(), job.names);
  return effort;
}

// A directory's identity, and a descriptor of it for the store to hold
// while anything of it is filed.
struct Posix::TreeReadAhead::Pinned {
  Posix::Identity identity;
  Posix::Descriptor descriptor;
};

// Stats `names`, entries of the job's directory each ended by a NUL, and
// files what it finds for the walk a batch at a time, the first batch with
// `listing`, the directory's, when the job read it whole.
void Posix::TreeReadAhead::StatNames(int directory, const Job& job,
                                     const Posix::ListingStart& start, std::string_view names,
                                     Effort& effort, Posix::FiledListing* listing,
                                     Retired& retired) {
  std::optional<Pinned> pinned;
  Posix::FiledStats stats;
  for (std::size_t at = 0; at < names.size() && !Stopping();) {
    const char* name = names.data() + at;
    const std::size_t length = std::strlen(name);
    struct stat status;
    if (fstatat(directory, name, &status, AT_SYMLINK_NOFOLLOW) == 0) {
      stats.Add(std::string_view(name, length),
                Posix::FiledStat{status.st_uid, S_ISDIR(status.st_mode), status.st_size});
    }
    at += length + 1;
    if (stats.size() == kBatchSize) {
      if (!pinned && !(pinned = Pin(directory))) return;
      File(*pinned, job, start, std::exchange(stats, {}), std::exchange(listing, nullptr), effort,
           retired);
    }
  }
  if (stats.empty() && listing == nullptr) return;
  if (!pinned && !(pinned = Pin(directory))) return;
  File(*pinned, job, start, std::move(stats), listing, effort, retired);
}

// Files `stats`, and `listing` when there is one, under the identity of the
// directory that `pinned` holds, which the store keeps open while either
// is filed. One lock for both, and one descriptor for as many batches.
void Posix::TreeReadAhead::File(Pinned& pinned, const Job& job, const Posix::ListingStart& start,
                                Posix::FiledStats&& stats, Posix::FiledListing* listing,
                                Effort& effort, Retired& retired) {
  const std::string place = Posix::EntriesPlace(job.place, !job.names.empty());
  const std::string listingPlace = listing != nullptr ? Posix::ListingPlace(job.place) : "";
  const Posix::HandingOver filing(effort, true);
  // What the store let go of, closed and freed here once the lock is let
  // go. Its lists keep their room from one filing to the next, here and in
  // the store by turns, so that the walk does not allocate them anew each
  // time it lets go of something. The worker's own, passed down from its
  // loop: a thread_local with a destructor costs a registration that
  // glibc aborts the process on where it finds no memory for it.
  const struct ClearedAfterTheLock {
    Retired& retired;
    ~ClearedAfterTheLock() { retired.Clear(); }
  } cleared{retired};
  std::unique_lock lock(storeMutex_, std::defer_lock);
  if (!Posix::LockWithin(lock, kStoreLockWait)) lock.lock();
  store_.SwapRetired(retired);
  if (!filing_) return;
  if (listing != nullptr) {
    store_.FileListing(pinned.identity, listingPlace, pinned.descriptor, *listing);
  }
  store_.File(pinned.identity, place, start, pinned.descriptor, std::move(stats));
  NoteRoom();
}

// A descriptor of `directory`, which a worker listed whole, for the walk to
// enter it by with its listing: the walk then neither opens nor checks it
// by its name. None past the read-ahead's descriptors. A copy, so that the
// worker's own, which it goes on statting the entries by, is never the
// walk's to close.
Posix::Descriptor Posix::TreeReadAhead::ForTheWalk(int directory) const {
  Posix::Descriptor copy(fcntl(directory, F_DUPFD_CLOEXEC, 0));
  if (copy.get() > highestDescriptor_) copy.Reset();
  return copy;
}

// `directory`'s identity and a descriptor of it of its own; nothing when
// either is not to be had.
std::optional<Posix::TreeReadAhead::Pinned> Posix::TreeReadAhead::Pin(int directory) const {
  struct stat status;
  if (fstat(directory, &status) != 0) return std::nullopt;
  Posix::Descriptor pin(fcntl(directory, F_DUPFD_CLOEXEC, 0));
  if (!pin.open() || pin.get() > highestDescriptor_) return std::nullopt;
  return Pinned{Posix::IdentityOf(status), std::move(pin)};
}

/* The parallel limit of the benchmarks: the least work that walks a tree on
 * several threads when no order is kept. The workers take jobs from a shared
 * stack: a directory to read with getdents64, or a slice of the records read
 * from one, whose entries get one fstatat each (a symbolic link is its own
 * entry). They count the entries owned by one uid, or every entry, and push
 * the subdirectories they find. Names beginning with a dot are neither
 * counted nor entered, as tarvex leaves them by default. It prints the count.
 *
 * A worker that reads a directory hands out its records in slices of 64
 * (-s), keeping the last slice of each read for itself, so that the entries
 * of a large directory are looked up at once: where every lookup waits on a
 * server, a walk whose jobs are whole directories takes as long as its
 * largest directory takes one thread. -s 0 makes whole directories the jobs.
 *
 * A directory waits on the stack as the descriptor its finder opened from
 * its own, so that no path is looked up twice, and is closed when its last
 * job is done. At most half the descriptors the limit allows are held so;
 * past that, a worker reads the subdirectory it found itself. A directory
 * it cannot open or read is counted, and makes the exit status 1, so that a
 * short count is never taken for the tree's.
 *
 *   tvx_parallel [-s ENTRIES] THREADS UID|all DIR
 */
#define _GNU_SOURCE
#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

enum { kDentsSize = 32 * 1024, kMaxThreads = 1024, kDefaultSlice = 64 };

struct linux_dirent64 {
  unsigned long long d_ino;
  long long d_off;
  unsigned short d_reclen;
  unsigned char d_type;
  char d_name[];
};

/* An open directory, shared by the jobs that read it or stat its entries. */
struct Dir {
  int fd;
  atomic_int users;
};

/* Read dir (records NULL), or stat the entries of `size` bytes of its
 * records. */
struct Job {
  struct Dir* dir;
  char* records;
  long size;
};

/* The stack and the totals, under one lock. */
struct Shared {
  pthread_mutex_t lock;
  pthread_cond_t changed;
  struct Job* jobs;
  size_t size;
  size_t capacity;
  unsigned busy; /* workers doing a job they took from the stack */
  unsigned long long matches;
  unsigned long long failures;
};

static struct Shared shared = {.lock = PTHREAD_MUTEX_INITIALIZER,
                               .changed = PTHREAD_COND_INITIALIZER};
static atomic_size_t openDirs;

/* Set before the first worker starts, only read afterwards. */
static uid_t wanted;
static int countAll;
static unsigned long slice = kDefaultSlice;
static size_t budget; /* directories that may be held open at once */

/* What one worker found, added to the shared totals at its end. */
struct Tally {
  unsigned long long matches;
  unsigned long long failures;
};

static void* Allocate(size_t size) {
  void* block = malloc(size);
  if (block == NULL) {
    perror("tvx_parallel: malloc");
    exit(1);
  }
  return block;
}

static struct Dir* OpenDir(int fd) {
  struct Dir* dir = Allocate(sizeof *dir);
  dir->fd = fd;
  atomic_init(&dir->users, 1);
  atomic_fetch_add_explicit(&openDirs, 1, memory_order_relaxed);
  return dir;
}

static struct Dir* Share(struct Dir* dir) {
  atomic_fetch_add_explicit(&dir->users, 1, memory_order_relaxed);
  return dir;
}

/* The last user closes it, after every other user's calls on it. */
static void Release(struct Dir* dir) {
  if (atomic_fetch_sub_explicit(&dir->users, 1, memory_order_acq_rel) != 1) return;
  close(dir->fd);
  free(dir);
  atomic_fetch_sub_explicit(&openDirs, 1, memory_order_relaxed);
}

/* Puts job on the stack for any worker; false when there is no room, and
 * the job stays the caller's. */
static int Push(struct Job job) {
  pthread_mutex_lock(&shared.lock);
  int pushed = 1;
  if (shared.size == shared.capacity) {
    const size_t capacity = shared.capacity ? shared.capacity * 2 : 256;
    struct Job* grown = realloc(shared.jobs, capacity * sizeof *grown);
    if (grown != NULL) {
      shared.jobs = grown;
      shared.capacity = capacity;
    }
    pushed = grown != NULL;
  }
  if (pushed) {
    shared.jobs[shared.size++] = job;
    pthread_cond_signal(&shared.changed);
  }
  pthread_mutex_unlock(&shared.lock);
  return pushed;
}

/* The next job, after the one the caller finished if `finished`; false once
 * the stack is empty and no worker can push more. */
static int Take(int finished, struct Job* job) {
  pthread_mutex_lock(&shared.lock);
  if (finished) --shared.busy;
  while (shared.size == 0 && shared.busy > 0) pthread_cond_wait(&shared.changed, &shared.lock);
  const int taken = shared.size > 0;
  if (taken) {
    *job = shared.jobs[--shared.size];
    ++shared.busy;
  } else {
    pthread_cond_broadcast(&shared.changed);
  }
  pthread_mutex_unlock(&shared.lock);
  return taken;
}

static void Read(struct Dir* dir, char* dents, struct Tally* tally);

static void Enter(int parent, const char* name, struct Tally* tally) {
  const int fd = openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    ++tally->failures;
    return;
  }
  struct Dir* dir = OpenDir(fd);
  if (atomic_load_explicit(&openDirs, memory_order_relaxed) <= budget &&
      Push((struct Job){dir, NULL, 0})) {
    return;
  }
  char* dents = Allocate(kDentsSize);
  Read(dir, dents, tally);
  free(dents);
  Release(dir);
}

/* Stats the entries of the first `size` bytes of records, read from dir,
 * and enters the subdirectories. */
static void Visit(int dir, const char* records, long size, struct Tally* tally) {
  for (long at = 0; at < size;) {
    const struct linux_dirent64* entry = (const struct linux_dirent64*)(records + at);
    at += entry->d_reclen;
    if (entry->d_name[0] == '.') continue;
    struct stat status;
    const int known = fstatat(dir, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0;
    if (known && (countAll || status.st_uid == wanted)) ++tally->matches;
    if (known ? S_ISDIR(status.st_mode) : entry->d_type == DT_DIR) {
      Enter(dir, entry->d_name, tally);
    }
  }
}

/* Hands a slice of dir's records to any worker, or visits it when there is
 * no room. */
static void Offer(struct Dir* dir, const char* records, long size, struct Tally* tally) {
  char* copy = malloc((size_t)size);
  if (copy != NULL) {
    memcpy(copy, records, (size_t)size);
    if (Push((struct Job){Share(dir), copy, size})) return;
    Release(dir);
    free(copy);
  }
  Visit(dir->fd, records, size, tally);
}

/* Offers the records of one read in slices and visits the last itself. */
static void HandOut(struct Dir* dir, const char* dents, long size, struct Tally* tally) {
  long start = 0;
  unsigned long records = 0;
  for (long at = 0; at < size;) {
    at += ((const struct linux_dirent64*)(dents + at))->d_reclen;
    if (++records == slice && at < size) {
      Offer(dir, dents + start, at - start, tally);
      start = at;
      records = 0;
    }
  }
  Visit(dir->fd, dents + start, size - start, tally);
}

/* Reads dir to its end through dents (kDentsSize bytes). */
static void Read(struct Dir* dir, char* dents, struct Tally* tally) {
  for (;;) {
    const long got = syscall(SYS_getdents64, dir->fd, dents, kDentsSize);
    if (got < 0) ++tally->failures;
    if (got <= 0) return;
    HandOut(dir, dents, got, tally);
  }
}

static void* Work(void* unused) {
  (void)unused;
  char* dents = Allocate(kDentsSize);
  struct Tally tally = {0, 0};
  struct Job job;
  for (int finished = 0; Take(finished, &job); finished = 1) {
    if (job.records == NULL) {
      Read(job.dir, dents, &tally);
    } else {
      Visit(job.dir->fd, job.records, job.size, &tally);
      free(job.records);
    }
    Release(job.dir);
  }
  free(dents);
  pthread_mutex_lock(&shared.lock);
  shared.matches += tally.matches;
  shared.failures += tally.failures;
  pthread_mutex_unlock(&shared.lock);
  return NULL;
}

/* Raises the limit of open files as far as it goes and gives half of it to
 * the directories held open for jobs; the other half is for the workers' own
 * reads and the process. */
static size_t DirectoryBudget(void) {
  struct rlimit limit;
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return 0;
  if (limit.rlim_cur < limit.rlim_max) {
    const rlim_t before = limit.rlim_cur;
    limit.rlim_cur = limit.rlim_max;
    if (setrlimit(RLIMIT_NOFILE, &limit) != 0) limit.rlim_cur = before;
  }
  return (size_t)(limit.rlim_cur / 2);
}

static int Usage(void) {
  fprintf(stderr, "usage: tvx_parallel [-s ENTRIES] THREADS UID|all DIR\n");
  return 2;
}

int main(int argc, char** argv) {
  int arg = 1;
  if (arg + 1 < argc && strcmp(argv[arg], "-s") == 0) {
    slice = strtoul(argv[arg + 1], NULL, 10);
    arg += 2;
  }
  if (argc - arg != 3) return Usage();
  const unsigned long threads = strtoul(argv[arg], NULL, 10);
  if (threads < 1 || threads > kMaxThreads) {
    fprintf(stderr, "tvx_parallel: THREADS from 1 to %d\n", kMaxThreads);
    return 2;
  }
  countAll = strcmp(argv[arg + 1], "all") == 0;
  wanted = (uid_t)strtoul(argv[arg + 1], NULL, 10);
  budget = DirectoryBudget();
  const int root = open(argv[arg + 2], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (root < 0) {
    perror("tvx_parallel: open");
    return 1;
  }
  if (!Push((struct Job){OpenDir(root), NULL, 0})) {
    fprintf(stderr, "tvx_parallel: no room for the first directory\n");
    return 1;
  }
  /* The main thread is the last worker; a thread that cannot start only
   * means fewer of them. */
  pthread_t started[kMaxThreads];
  unsigned long count = 0;
  while (count + 1 < threads && pthread_create(&started[count], NULL, Work, NULL) == 0) ++count;
  if (count + 1 < threads) fprintf(stderr, "tvx_parallel: %lu threads started\n", count + 1);
  Work(NULL);
  for (unsigned long i = 0; i < count; ++i) pthread_join(started[i], NULL);
  free(shared.jobs);
  printf("%llu\n", shared.matches);
  if (shared.failures == 0) return 0;
  fprintf(stderr, "tvx_parallel: %llu directories could not be opened or read\n", shared.failures);
  return 1;
}

/* The parallel limit of the benchmarks: the least work that walks a tree on
 * several threads when no order is kept. The workers take directories from a
 * shared stack, read each with getdents64, make one fstatat per entry (a
 * symbolic link is its own entry), push the subdirectories they find and
 * count the entries owned by one uid, or every entry. Names beginning with a
 * dot are neither counted nor entered, as tarvex leaves them by default. It
 * prints the count.
 *
 * A directory waits on the stack as the descriptor its finder opened from
 * its own, so that no path is looked up twice. The stack holds at most half
 * the descriptors the limit allows; past that, a worker walks the
 * subdirectory it found itself, depth first. A directory it cannot open or
 * read is counted, and makes the exit status 1, so that a short count is
 * never taken for the tree's.
 *
 *   tvx_parallel THREADS UID|all DIR
 */
#define _GNU_SOURCE
#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

enum { kDentsSize = 32 * 1024, kMaxThreads = 1024 };

struct linux_dirent64 {
  unsigned long long d_ino;
  long long d_off;
  unsigned short d_reclen;
  unsigned char d_type;
  char d_name[];
};

/* Everything the workers share, under one lock. */
struct Shared {
  pthread_mutex_t lock;
  pthread_cond_t changed;
  int* dirs;
  size_t size;
  size_t capacity;
  size_t budget; /* descriptors the stack may hold */
  unsigned busy; /* workers walking a directory they took from the stack */
  unsigned long long matches;
  unsigned long long failures;
};

static struct Shared shared = {.lock = PTHREAD_MUTEX_INITIALIZER,
                               .changed = PTHREAD_COND_INITIALIZER};

/* Set before the first worker starts, only read afterwards. */
static uid_t wanted;
static int countAll;

static void* Allocate(size_t size) {
  void* block = malloc(size);
  if (block == NULL) {
    perror("tvx_parallel: malloc");
    exit(1);
  }
  return block;
}

/* Puts dir on the stack for any worker; false when the stack is full, and
 * dir stays the caller's. */
static int Push(int dir) {
  pthread_mutex_lock(&shared.lock);
  int pushed = shared.size < shared.budget;
  if (pushed && shared.size == shared.capacity) {
    const size_t capacity = shared.capacity ? shared.capacity * 2 : 256;
    int* grown = realloc(shared.dirs, capacity * sizeof *grown);
    if (grown != NULL) {
      shared.dirs = grown;
      shared.capacity = capacity;
    }
    pushed = grown != NULL;
  }
  if (pushed) {
    shared.dirs[shared.size++] = dir;
    pthread_cond_signal(&shared.changed);
  }
  pthread_mutex_unlock(&shared.lock);
  return pushed;
}

/* The next directory to walk, after the one the caller finished if
 * `finished`; -1 once the stack is empty and no worker can push more. */
static int Take(int finished) {
  pthread_mutex_lock(&shared.lock);
  if (finished) --shared.busy;
  while (shared.size == 0 && shared.busy > 0) pthread_cond_wait(&shared.changed, &shared.lock);
  int dir = -1;
  if (shared.size > 0) {
    dir = shared.dirs[--shared.size];
    ++shared.busy;
  } else {
    pthread_cond_broadcast(&shared.changed);
  }
  pthread_mutex_unlock(&shared.lock);
  return dir;
}

/* What one worker found, added to the shared totals at its end. */
struct Tally {
  unsigned long long matches;
  unsigned long long failures;
};

static void Walk(int dir, char* dents, struct Tally* tally);

static void Enter(int dir, const char* name, struct Tally* tally) {
  const int sub = openat(dir, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (sub < 0) ++tally->failures;
  if (sub < 0 || Push(sub)) return;
  char* dents = Allocate(kDentsSize);
  Walk(sub, dents, tally);
  free(dents);
  close(sub);
}

/* Counts the wanted entries of dir and enters its subdirectories, reading
 * through dents (kDentsSize bytes). */
static void Walk(int dir, char* dents, struct Tally* tally) {
  for (;;) {
    const long got = syscall(SYS_getdents64, dir, dents, kDentsSize);
    if (got < 0) ++tally->failures;
    if (got <= 0) return;
    for (long at = 0; at < got;) {
      const struct linux_dirent64* entry = (const struct linux_dirent64*)(dents + at);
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
}

static void* Work(void* unused) {
  (void)unused;
  char* dents = Allocate(kDentsSize);
  struct Tally tally = {0, 0};
  for (int dir = Take(0); dir >= 0; dir = Take(1)) {
    Walk(dir, dents, &tally);
    close(dir);
  }
  free(dents);
  pthread_mutex_lock(&shared.lock);
  shared.matches += tally.matches;
  shared.failures += tally.failures;
  pthread_mutex_unlock(&shared.lock);
  return NULL;
}

/* Raises the limit of open files as far as it goes and gives the stack half
 * of it; the other half is for the workers' own walks and the process. */
static size_t DescriptorBudget(void) {
  struct rlimit limit;
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return 0;
  if (limit.rlim_cur < limit.rlim_max) {
    const rlim_t before = limit.rlim_cur;
    limit.rlim_cur = limit.rlim_max;
    if (setrlimit(RLIMIT_NOFILE, &limit) != 0) limit.rlim_cur = before;
  }
  return (size_t)(limit.rlim_cur / 2);
}

int main(int argc, char** argv) {
  if (argc != 4) {
    fprintf(stderr, "usage: tvx_parallel THREADS UID|all DIR\n");
    return 2;
  }
  const unsigned long threads = strtoul(argv[1], NULL, 10);
  if (threads < 1 || threads > kMaxThreads) {
    fprintf(stderr, "tvx_parallel: THREADS from 1 to %d\n", kMaxThreads);
    return 2;
  }
  countAll = strcmp(argv[2], "all") == 0;
  wanted = (uid_t)strtoul(argv[2], NULL, 10);
  shared.budget = DescriptorBudget();
  const int root = open(argv[3], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (root < 0) {
    perror("tvx_parallel: open");
    return 1;
  }
  if (!Push(root)) {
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
  free(shared.dirs);
  printf("%llu\n", shared.matches);
  if (shared.failures == 0) return 0;
  fprintf(stderr, "tvx_parallel: %llu directories could not be opened or read\n", shared.failures);
  return 1;
}

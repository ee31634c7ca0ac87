/* A slow file system for the benchmarks: a read-only FUSE passthrough to a
 * source directory that waits a set time in every call that a file server
 * would answer by a round trip (getattr, opendir, readdir, open, readlink),
 * with the kernel's caches of names, attributes and listings off, so that
 * every metadata call of a walker reaches it and waits. A lookup is a
 * getattr here, and the kernel makes one for each name it resolves.
 *
 *   tvx_slowfs [--delay=MICROSECONDS] SOURCE MOUNTPOINT [FUSE OPTIONS]
 *
 * The delay is 200 microseconds unless given. It answers up to 64 calls at
 * once (-o max_threads=N), as many as the most threads a walker of the
 * benchmarks makes them with, so that what is measured is the wait of each
 * call and not a queue at the server: with libfuse's own 10, 64 threads walk
 * a 20,000-entry tree in 1.2 s instead of 0.42 s. Like any FUSE file system
 * it goes to the background once mounted; fusermount3 -u MOUNTPOINT ends it.
 */
#define _GNU_SOURCE
#define FUSE_USE_VERSION 31
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <fuse.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <time.h>
#include <unistd.h>

struct Options {
  unsigned delay;
  char* source;
};

/* Set before the file system starts, only read afterwards. */
static struct Options options = {200, NULL};
static int source = -1;

static void Wait(void) {
  struct timespec pause = {options.delay / 1000000, (long)(options.delay % 1000000) * 1000};
  while (clock_nanosleep(CLOCK_MONOTONIC, 0, &pause, &pause) == EINTR) {
  }
}

/* The source's own name for a path of the mounted tree. */
static const char* Inside(const char* path) { return path[1] != '\0' ? path + 1 : "."; }

static void* Init(struct fuse_conn_info* connection, struct fuse_config* config) {
  /* Every name is looked up by itself, as it is on a server that hands out
   * no attributes with its listings. */
  connection->want &= ~(unsigned)FUSE_CAP_READDIRPLUS;
  config->use_ino = 1;
  config->entry_timeout = 0;
  config->attr_timeout = 0;
  config->negative_timeout = 0;
  config->kernel_cache = 0;
  return NULL;
}

static int Getattr(const char* path, struct stat* status, struct fuse_file_info* file) {
  (void)file;
  Wait();
  return fstatat(source, Inside(path), status, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : -errno;
}

static int Readlink(const char* path, char* target, size_t size) {
  Wait();
  const ssize_t length = readlinkat(source, Inside(path), target, size - 1);
  if (length < 0) return -errno;
  target[length] = '\0';
  return 0;
}

/* An open directory: the stream, and the entry that did not fit the last
 * reply, which the next one starts with. */
struct Listing {
  DIR* stream;
  struct dirent* pending;
  off_t offset;
};

static struct Listing* ListingOf(const struct fuse_file_info* file) {
  return (struct Listing*)(uintptr_t)file->fh;
}

static int Opendir(const char* path, struct fuse_file_info* file) {
  Wait();
  struct Listing* listing = calloc(1, sizeof *listing);
  if (listing == NULL) return -ENOMEM;
  const int dir = openat(source, Inside(path), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  listing->stream = dir < 0 ? NULL : fdopendir(dir);
  if (listing->stream == NULL) {
    const int error = errno;
    if (dir >= 0) close(dir);
    free(listing);
    return -error;
  }
  file->fh = (uintptr_t)listing;
  file->cache_readdir = 0;
  return 0;
}

static int Readdir(const char* path, void* reply, fuse_fill_dir_t fill, off_t offset,
                   struct fuse_file_info* file, enum fuse_readdir_flags flags) {
  (void)path;
  (void)flags;
  Wait();
  struct Listing* listing = ListingOf(file);
  if (offset != listing->offset) {
    seekdir(listing->stream, offset);
    listing->pending = NULL;
    listing->offset = offset;
  }
  for (;;) {
    if (listing->pending == NULL) {
      errno = 0;
      listing->pending = readdir(listing->stream);
      if (listing->pending == NULL) return -errno;
    }
    struct stat status;
    memset(&status, 0, sizeof status);
    status.st_ino = listing->pending->d_ino;
    status.st_mode = (mode_t)DTTOIF(listing->pending->d_type);
    const off_t next = telldir(listing->stream);
    if (fill(reply, listing->pending->d_name, &status, next, 0) != 0) return 0;
    listing->pending = NULL;
    listing->offset = next;
  }
}

static int Releasedir(const char* path, struct fuse_file_info* file) {
  (void)path;
  struct Listing* listing = ListingOf(file);
  closedir(listing->stream);
  free(listing);
  return 0;
}

static int Open(const char* path, struct fuse_file_info* file) {
  Wait();
  if ((file->flags & O_ACCMODE) != O_RDONLY) return -EROFS;
  const int fd = openat(source, Inside(path), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -errno;
  file->fh = (uint64_t)fd;
  return 0;
}

static int Read(const char* path, char* buffer, size_t size, off_t offset,
                struct fuse_file_info* file) {
  (void)path;
  const ssize_t got = pread((int)file->fh, buffer, size, offset);
  return got < 0 ? -errno : (int)got;
}

static int Release(const char* path, struct fuse_file_info* file) {
  (void)path;
  close((int)file->fh);
  return 0;
}

static int Statfs(const char* path, struct statvfs* status) {
  (void)path;
  return fstatvfs(source, status) == 0 ? 0 : -errno;
}

static const struct fuse_operations kOperations = {
    .getattr = Getattr,
    .readlink = Readlink,
    .open = Open,
    .read = Read,
    .statfs = Statfs,
    .release = Release,
    .opendir = Opendir,
    .readdir = Readdir,
    .releasedir = Releasedir,
    .init = Init,
};

static const struct fuse_opt kOptionSpecs[] = {
    {"--delay=%u", offsetof(struct Options, delay), 0},
    FUSE_OPT_END,
};

/* The first argument that is not an option is the source; the rest are
 * libfuse's. */
static int TakeSource(void* data, const char* arg, int key, struct fuse_args* args) {
  (void)args;
  struct Options* parsed = data;
  if (key != FUSE_OPT_KEY_NONOPT || parsed->source != NULL) return 1;
  parsed->source = strdup(arg);
  return parsed->source == NULL ? -1 : 0;
}

int main(int argc, char** argv) {
  struct fuse_args args = FUSE_ARGS_INIT(argc, argv);
  if (fuse_opt_parse(&args, &options, kOptionSpecs, TakeSource) != 0 || options.source == NULL) {
    fprintf(stderr, "usage: tvx_slowfs [--delay=MICROSECONDS] SOURCE MOUNTPOINT [FUSE OPTIONS]\n");
    return 2;
  }
  source = open(options.source, O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (source < 0) {
    perror(options.source);
    return 1;
  }
  /* A thread's sleep ends up to its timer slack (50 us by default) late;
   * the threads libfuse starts inherit this one's. */
  prctl(PR_SET_TIMERSLACK, 1UL);
  /* Before the caller's options, which may set another max_threads. */
  fuse_opt_insert_arg(&args, 1, "-omax_threads=64");
  fuse_opt_add_arg(&args, "-oro,fsname=tvx_slowfs");
  const int status = fuse_main(args.argc, args.argv, &kOperations, NULL);
  fuse_opt_free_args(&args);
  close(source);
  free(options.source);
  return status;
}

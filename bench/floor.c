/* The floor of the benchmarks: the least work that finds the entries of a
 * tree owned by one uid. getdents64 on each directory, one fstatat per entry
 * (a symbolic link is its own entry), the uid compared, the path written
 * through a 64 KiB buffer. Directories are recognised by d_type, and by the
 * stat already made where the file system leaves the type unknown.
 *
 *   tvx_floor [-n] UID DIR     -n lists the entries NOT owned by UID
 */
#define _GNU_SOURCE
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

enum { kOutSize = 64 * 1024, kDentsSize = 32 * 1024, kPathSize = 8192 };

struct linux_dirent64 {
  unsigned long long d_ino;
  long long d_off;
  unsigned short d_reclen;
  unsigned char d_type;
  char d_name[];
};

static char out[kOutSize];
static size_t outUsed;
static uid_t wanted;
static int negate;

static void Flush(void) {
  size_t done = 0;
  while (done < outUsed) {
    ssize_t put = write(STDOUT_FILENO, out + done, outUsed - done);
    if (put <= 0) {
      perror("tvx_floor: write");
      exit(1);
    }
    done += (size_t)put;
  }
  outUsed = 0;
}

static void Emit(const char* path, size_t length) {
  if (outUsed + length + 1 > kOutSize) Flush();
  memcpy(out + outUsed, path, length);
  out[outUsed + length] = '\n';
  outUsed += length + 1;
}

/* path holds the directory's path in its first `length` bytes. */
static void Walk(int dir, char* path, size_t length) {
  char* dents = malloc(kDentsSize);
  if (dents == NULL) {
    perror("tvx_floor: malloc");
    exit(1);
  }
  for (;;) {
    long got = syscall(SYS_getdents64, dir, dents, kDentsSize);
    if (got <= 0) break;
    for (long at = 0; at < got;) {
      const struct linux_dirent64* entry = (const struct linux_dirent64*)(dents + at);
      at += entry->d_reclen;
      const char* name = entry->d_name;
      if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
      const size_t nameLength = strlen(name);
      if (length + 1 + nameLength >= kPathSize) continue;
      path[length] = '/';
      memcpy(path + length + 1, name, nameLength + 1);
      struct stat status;
      const int known = fstatat(dir, name, &status, AT_SYMLINK_NOFOLLOW) == 0;
      if (known && (status.st_uid == wanted) != negate) Emit(path, length + 1 + nameLength);
      const int isDir = entry->d_type == DT_DIR ||
                        (entry->d_type == DT_UNKNOWN && known && S_ISDIR(status.st_mode));
      if (!isDir) continue;
      int sub = openat(dir, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (sub < 0) continue;
      Walk(sub, path, length + 1 + nameLength);
      close(sub);
    }
  }
  free(dents);
}

int main(int argc, char** argv) {
  int arg = 1;
  if (arg < argc && strcmp(argv[arg], "-n") == 0) {
    negate = 1;
    ++arg;
  }
  if (argc - arg != 2) {
    fprintf(stderr, "usage: tvx_floor [-n] UID DIR\n");
    return 2;
  }
  wanted = (uid_t)strtoul(argv[arg], NULL, 10);
  static char path[kPathSize];
  size_t length = strlen(argv[arg + 1]);
  if (length >= kPathSize) return 2;
  memcpy(path, argv[arg + 1], length + 1);
  int dir = open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) {
    perror("tvx_floor: open");
    return 1;
  }
  Walk(dir, path, length);
  close(dir);
  Flush();
  return 0;
}

/* The floor of the benchmarks: the least work that finds the entries of a
 * tree owned by one uid. getdents64 on each directory, one fstatat per entry
 * (a symbolic link is its own entry), the uid compared, the path written
 * through a 64 KiB buffer. Directories are recognised by d_type, and by the
 * stat already made where the file system leaves the type unknown.
 *
 * With -o the entries come in tarvex's order: the entries of a directory
 * after everything below its subdirectories. That takes two passes over each
 * directory, one that descends and one that stats; the second goes over the
 * records of the first when they came in one read, as tarvex does on a
 * settled tree, and reads a larger directory again. It is the floor of that
 * order, so it trusts the kept records without asking whether the directory
 * changed meanwhile.
 *
 *   tvx_floor [-n] [-o] UID DIR    -n lists the entries NOT owned by UID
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

enum {
  kOutSize = 64 * 1024,
  kDentsSize = 32 * 1024,
  /* tarvex's record buffer, which most directories fit in whole */
  kOrderedDentsSize = 256 * 1024,
  kPathSize = 8192
};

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
static int ordered;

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

static int IsDotOrDotDot(const char* name) {
  return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

static int StatEntry(int dir, const char* name, struct stat* status) {
  return fstatat(dir, name, status, AT_SYMLINK_NOFOLLOW) == 0;
}

static void EmitIfWanted(const char* path, size_t length, int known, const struct stat* status) {
  if (known && (status->st_uid == wanted) != negate) Emit(path, length);
}

static void Walk(int dir, char* path, size_t length);

static void Descend(int dir, const char* name, char* path, size_t length) {
  int sub = openat(dir, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (sub < 0) return;
  Walk(sub, path, length);
  close(sub);
}

/* What a pass does with one entry; path holds the entry's path in its first
 * `length` bytes. */
typedef void Visit(int dir, const char* name, unsigned char type, char* path, size_t length);

static void StatAndDescend(int dir, const char* name, unsigned char type, char* path,
                           size_t length) {
  struct stat status;
  const int known = StatEntry(dir, name, &status);
  EmitIfWanted(path, length, known, &status);
  if (type == DT_DIR || (type == DT_UNKNOWN && known && S_ISDIR(status.st_mode))) {
    Descend(dir, name, path, length);
  }
}

static void DescendIntoDirectory(int dir, const char* name, unsigned char type, char* path,
                                 size_t length) {
  struct stat status;
  if (type == DT_DIR ||
      (type == DT_UNKNOWN && StatEntry(dir, name, &status) && S_ISDIR(status.st_mode))) {
    Descend(dir, name, path, length);
  }
}

static void StatOnly(int dir, const char* name, unsigned char type, char* path, size_t length) {
  (void)type;
  struct stat status;
  const int known = StatEntry(dir, name, &status);
  EmitIfWanted(path, length, known, &status);
}

/* Visits the records in the first `size` bytes of dents but "." and "..".
 * path holds the directory's path in its first `length` bytes. */
static void VisitRecords(int dir, const char* dents, long size, Visit* visit, char* path,
                         size_t length) {
  for (long at = 0; at < size;) {
    const struct linux_dirent64* entry = (const struct linux_dirent64*)(dents + at);
    at += entry->d_reclen;
    const char* name = entry->d_name;
    if (IsDotOrDotDot(name)) continue;
    const size_t nameLength = strlen(name);
    if (length + 1 + nameLength >= kPathSize) continue;
    path[length] = '/';
    memcpy(path + length + 1, name, nameLength + 1);
    visit(dir, name, entry->d_type, path, length + 1 + nameLength);
  }
}

/* Reads dir to its end and visits every record. Returns the size of the
 * listing when it came in one read, so that dents still holds it whole;
 * else 0. */
static long VisitListing(int dir, char* dents, size_t dentsSize, Visit* visit, char* path,
                         size_t length) {
  long first = 0;
  int reads = 0;
  for (;;) {
    long got = syscall(SYS_getdents64, dir, dents, dentsSize);
    if (got <= 0) return got == 0 && reads == 1 ? first : 0;
    if (++reads == 1) first = got;
    VisitRecords(dir, dents, got, visit, path, length);
  }
}

static char* AllocateDents(size_t size) {
  char* dents = malloc(size);
  if (dents == NULL) {
    perror("tvx_floor: malloc");
    exit(1);
  }
  return dents;
}

/* path holds the directory's path in its first `length` bytes. */
static void Walk(int dir, char* path, size_t length) {
  if (!ordered) {
    char* dents = AllocateDents(kDentsSize);
    VisitListing(dir, dents, kDentsSize, StatAndDescend, path, length);
    free(dents);
    return;
  }
  char* dents = AllocateDents(kOrderedDentsSize);
  const long whole =
      VisitListing(dir, dents, kOrderedDentsSize, DescendIntoDirectory, path, length);
  if (whole > 0) {
    VisitRecords(dir, dents, whole, StatOnly, path, length);
  } else if (lseek(dir, 0, SEEK_SET) == 0) {
    VisitListing(dir, dents, kOrderedDentsSize, StatOnly, path, length);
  }
  free(dents);
}

int main(int argc, char** argv) {
  int arg = 1;
  for (; arg < argc && argv[arg][0] == '-'; ++arg) {
    if (strcmp(argv[arg], "-n") == 0) {
      negate = 1;
    } else if (strcmp(argv[arg], "-o") == 0) {
      ordered = 1;
    } else {
      break;
    }
  }
  if (argc - arg != 2) {
    fprintf(stderr, "usage: tvx_floor [-n] [-o] UID DIR\n");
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

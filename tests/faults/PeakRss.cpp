// peak_rss <file> <command> [<argument>...]
//
// Runs the command and writes its peak resident size in KiB into <file>;
// exits with the command's exit code, or 128 plus the signal that ended it.
//
// The measuring cannot be left to the test driver: the peak that wait4
// reports includes the memory of the process that forked the command, which
// for a Python driver is larger than tarvex itself. This process is small.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>

namespace {

constexpr int kCannotRun = 127;

// Closes a report left open on a failure, whose close can add nothing.
struct FileCloser {
  void operator()(std::FILE* file) const noexcept { (void)std::fclose(file); }
};

int ExitCodeOf(int status) {
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    (void)std::fprintf(stderr, "usage: %s <file> <command> [<argument>...]\n", argv[0]);
    return kCannotRun;
  }
  pid_t child = fork();
  if (child < 0) {
    std::perror("fork");
    return kCannotRun;
  }
  if (child == 0) {
    execv(argv[2], argv + 2);
    std::perror(argv[2]);
    _exit(kCannotRun);
  }
  int status = 0;
  rusage usage{};
  while (wait4(child, &status, 0, &usage) < 0) {
    if (errno != EINTR) {
      std::perror("wait4");
      return kCannotRun;
    }
  }
  std::unique_ptr<std::FILE, FileCloser> report(std::fopen(argv[1], "w"));
  // A write error may show only when the buffer is flushed, at the close.
  if (!report || std::fprintf(report.get(), "%ld\n", usage.ru_maxrss) < 0 ||
      std::fclose(report.release()) != 0) {
    std::perror(argv[1]);
    return kCannotRun;
  }
  return ExitCodeOf(status);
}

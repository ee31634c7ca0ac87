// Standard streams, the process and its image.
//
// A standard handle is the file descriptor plus one, so that none of them is
// NULL (which Windows callers read as "no handle") or INVALID_HANDLE_VALUE.
// GetCommandLineA stays undefined: the shell hands argv over already split,
// and tarvex refers to the call only in a branch it discards at compile time.

#include <poll.h>
#include <pthread.h>
#include <sys/auxv.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <string>

#include "win32/posix/Errors.h"
#include "win32/posix/ReadLink.h"
#include "win32/posix/Windows.h"

// The GNU linker defines this at the first byte of the main program image;
// the reserved name is the linker's.
extern "C" char __executable_start;  // NOLINT(bugprone-reserved-identifier)

namespace {

// A write into a closed pipe, or past the file-size limit, must come back as
// a failed WriteFile that the caller handles, not as a signal that ends the
// process: a standard error whose reader has gone changes nothing, and
// standard output's ends the run by TvxEndByBrokenPipe.
const bool sigpipeIgnored = std::signal(SIGPIPE, SIG_IGN) != SIG_ERR;
const bool sigxfszIgnored = std::signal(SIGXFSZ, SIG_IGN) != SIG_ERR;

// What the farewell says; read by a signal handler, so one atomic pointer.
std::atomic<const char*> farewell{nullptr};
static_assert(std::atomic<const char*>::is_always_lock_free);

// The signals that end a run from outside, after its farewell.
constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Only write(2) here: it is async-signal-safe, as strlen need not be.
void SayFarewell() {
  const char* text = farewell.load();
  if (text == nullptr) return;
  std::size_t size = 0;
  while (text[size] != '\0') ++size;
  while (size > 0) {
    const ssize_t put = ::write(STDERR_FILENO, text, size);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return;
    text += put;
    size -= static_cast<std::size_t>(put);
  }
}

// Dies of `signal` itself, so that whoever waits sees it: the disposition
// back at its default, the signal let through.
// Should any of these calls fail, the exit code still says which signal it
// was, as a shell reports one.
[[noreturn]] void DieOf(int signal) {
  (void)std::signal(signal, SIG_DFL);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  (void)raise(signal);
  // Not reached where the signal's default ends the process, as each of
  // these signals' does.
  _exit(128 + signal);
}

void OnEndingSignal(int signal) {
  const int savedErrno = errno;
  SayFarewell();
  errno = savedErrno;
  DieOf(signal);
}

// A signal that the run was started with ignored stays ignored (nohup, a
// background job of a shell without job control).
void CatchEndingSignals() {
  for (int signal : kEndingSignals) {
    struct sigaction was {};
    if (sigaction(signal, nullptr, &was) != 0 || was.sa_handler == SIG_IGN) continue;
    struct sigaction catching {};
    catching.sa_handler = OnEndingSignal;
    sigemptyset(&catching.sa_mask);
    sigaction(signal, &catching, nullptr);
  }
}

HANDLE HandleFromFd(int fd) { return reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(fd) + 1); }

// The descriptor behind `handle`, or -1 (last error set) when it encodes none.
int FdFromHandle(HANDLE handle) {
  const std::intptr_t fd = reinterpret_cast<std::intptr_t>(handle) - 1;
  if (handle == INVALID_HANDLE_VALUE || fd < 0 || fd > INT_MAX) {
    SetLastError(ERROR_INVALID_HANDLE);
    return -1;
  }
  return static_cast<int>(fd);
}

// A standard stream that another process sharing it made non-blocking
// answers "try again" where a Windows handle would block: wait until it is
// ready, so that a slow producer or reader is never an error. False, with
// errno set, when the wait itself fails.
bool WaitWhenNotReady(int fd, short events) {
  if (errno != EAGAIN && errno != EWOULDBLOCK) return false;
  pollfd ready{.fd = fd, .events = events, .revents = 0};
  while (poll(&ready, 1, -1) < 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

// The file that the program was started from, as execve was given it, made
// absolute as the program starts, before anything can change the current
// directory; read-only after.
struct StartedFrom {
  StartedFrom() noexcept {
    const auto* given = reinterpret_cast<const char*>(getauxval(AT_EXECFN));
    resolved = given != nullptr && realpath(given, path) != nullptr;
  }

  char path[PATH_MAX] = "";
  bool resolved = false;  // else `path` tells nothing
};
const StartedFrom startedFrom;

// The path of the running program; nothing (last error set) when it cannot
// be read. Without /proc (a chroot, a minimal container) it is the file the
// program was started from.
std::optional<std::string> OwnExecutablePath() {
  std::optional<std::string> path = Posix::ReadLink("/proc/self/exe");
  if (path) return path;
  const int error = errno;
  if (startedFrom.resolved) return std::string(startedFrom.path);
  errno = error;
  Posix::SetLastErrorFromErrno();
  return std::nullopt;
}

}  // namespace

HANDLE WINAPI GetStdHandle(DWORD which) {
  switch (which) {
    case STD_INPUT_HANDLE: return HandleFromFd(STDIN_FILENO);
    case STD_OUTPUT_HANDLE: return HandleFromFd(STDOUT_FILENO);
    case STD_ERROR_HANDLE: return HandleFromFd(STDERR_FILENO);
    default: break;
  }
  SetLastError(ERROR_INVALID_HANDLE);
  return INVALID_HANDLE_VALUE;
}

DWORD WINAPI GetFileType(HANDLE file) {
  const int fd = FdFromHandle(file);
  if (fd < 0) return FILE_TYPE_UNKNOWN;
  struct stat status;
  if (fstat(fd, &status) != 0) {
    Posix::SetLastErrorFromErrno();
    return FILE_TYPE_UNKNOWN;
  }
  if (S_ISCHR(status.st_mode)) return FILE_TYPE_CHAR;
  if (S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode)) return FILE_TYPE_PIPE;
  return FILE_TYPE_DISK;
}

BOOL WINAPI ReadFile(HANDLE file, LPVOID buffer, DWORD toRead, LPDWORD read, void* overlapped) {
  if (read != nullptr) *read = 0;
  if (overlapped != nullptr || (buffer == nullptr && toRead != 0)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const int fd = FdFromHandle(file);
  if (fd < 0) return FALSE;
  ssize_t got;
  do {
    got = ::read(fd, buffer, toRead);
  } while (got < 0 && (errno == EINTR || WaitWhenNotReady(fd, POLLIN)));
  if (got < 0) {
    Posix::SetLastErrorFromErrno();
    return FALSE;
  }
  if (read != nullptr) *read = static_cast<DWORD>(got);
  return TRUE;
}

BOOL WINAPI WriteFile(HANDLE file, LPCVOID buffer, DWORD toWrite, LPDWORD written,
                      void* overlapped) {
  if (written != nullptr) *written = 0;
  if (overlapped != nullptr || (buffer == nullptr && toWrite != 0)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const int fd = FdFromHandle(file);
  if (fd < 0) return FALSE;
  const char* next = static_cast<const char*>(buffer);
  DWORD done = 0;
  while (done < toWrite) {
    const ssize_t put = ::write(fd, next + done, toWrite - done);
    if (put < 0 && (errno == EINTR || WaitWhenNotReady(fd, POLLOUT))) continue;
    if (put <= 0) {
      // A write that accepts nothing without an error would loop forever.
      if (put == 0) {
        SetLastError(ERROR_WRITE_FAULT);
      } else {
        Posix::SetLastErrorFromErrno();
      }
      if (written != nullptr) *written = done;
      return FALSE;
    }
    done += static_cast<DWORD>(put);
  }
  if (written != nullptr) *written = done;
  return TRUE;
}

void WINAPI TvxSetFarewell(LPCSTR text) {
  static bool caught = false;
  if (!caught) {
    CatchEndingSignals();
    caught = true;
  }
  farewell.store(text);
}

void WINAPI TvxEndByBrokenPipe() {
  SayFarewell();
  DieOf(SIGPIPE);
}

void WINAPI ExitProcess(UINT exitCode) {
  // exit, not _Exit: the sanitizers' leak check runs from the exit handlers.
  std::exit(static_cast<int>(exitCode));
}

DWORD WINAPI GetModuleFileNameA(HMODULE module, LPSTR fileName, DWORD size) {
  if (module != nullptr && module != GetModuleHandleA(nullptr)) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return 0;
  }
  if (fileName == nullptr && size != 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::optional<std::string> path;
  try {
    path = OwnExecutablePath();
  } catch (const std::bad_alloc&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
  if (!path) return 0;
  // As on Windows: a path that does not fit is cut to size - 1 characters,
  // still NUL-terminated, and the call returns size.
  if (path->size() >= size) {
    if (size != 0) {
      std::memcpy(fileName, path->data(), size - 1);
      fileName[size - 1] = '\0';
    }
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return size;
  }
  // The analyzer takes optional's operator-> for a reallocation of the string.
  // NOLINTNEXTLINE(clang-analyzer-cplusplus.InnerPointer)
  std::memcpy(fileName, path->c_str(), path->size() + 1);
  return static_cast<DWORD>(path->size());
}

// A terminal that does not tell its size (a serial line) is taken to have
// the classic 80 columns.
DWORD WINAPI TvxTerminalColumns(HANDLE handle) {
  constexpr DWORD kUntoldColumns = 80;
  const int fd = FdFromHandle(handle);
  if (fd < 0 || isatty(fd) == 0) return 0;
  winsize size{};
  if (ioctl(fd, TIOCGWINSZ, &size) != 0 || size.ws_col == 0) return kUntoldColumns;
  return size.ws_col;
}

HMODULE WINAPI GetModuleHandleA(LPCSTR moduleName) {
  if (moduleName != nullptr) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  return &__executable_start;
}

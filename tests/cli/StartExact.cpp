// Starts a program with an exact command line and waits for its end, for the
// cases of how tarvex splits its own: Wine hands a program's arguments on as
// a command line that it quotes anew, so no case can give one through it.
//
//   start_exact PROGRAM HEX
//
// HEX is the command line, two hexadecimal digits for each byte. The
// program gets this process's standard handles; its exit code is passed on.
// 125: the program could not be started.

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "win32/Win32.h"

namespace {

constexpr int kNotStarted = 125;

struct HandleCloser {
  void operator()(HANDLE handle) const { CloseHandle(handle); }
};
using Handle = std::unique_ptr<void, HandleCloser>;

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool DecodeHex(std::string_view hex, std::string& bytes) {
  if (hex.size() % 2 != 0) return false;
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    const int high = HexDigit(hex[i]);
    const int low = HexDigit(hex[i + 1]);
    if (high < 0 || low < 0) return false;
    bytes += static_cast<char>(high * 16 + low);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::string commandLine;
  if (argc != 3 || !DecodeHex(argv[2], commandLine)) {
    std::fputs("usage: start_exact PROGRAM HEX\n", stderr);
    return kNotStarted;
  }
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION started{};
  if (!CreateProcessA(argv[1], commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                      &startup, &started)) {
    std::fprintf(stderr, "start_exact: %s: error %lu\n", argv[1], GetLastError());
    return kNotStarted;
  }
  const Handle process(started.hProcess);
  const Handle thread(started.hThread);
  DWORD code = kNotStarted;
  if (WaitForSingleObject(process.get(), INFINITE) != WAIT_OBJECT_0 ||
      !GetExitCodeProcess(process.get(), &code)) {
    return kNotStarted;
  }
  return static_cast<int>(code);
}

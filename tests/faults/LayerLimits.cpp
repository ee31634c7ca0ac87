// Prints the limits of the POSIX layer that the fault tests build their
// trees and bounds on, one per line as "<name> <value>...", so that the
// tests take them from the build under test instead of restating them.

#include <cstdio>

#include "win32/posix/DirectoryTimes.h"
#include "win32/posix/RecordBuffers.h"

int main() {
  std::printf("kept_listing_bytes %zu\n", Posix::kMostExtraBuffers * Posix::kRecordBufferSize);
  std::printf("time_steps_seconds %lld\n", static_cast<long long>(Posix::kTimeSteps));
  // In the hexadecimal of `stat -f -c %t`.
  std::printf("exact_file_systems");
  for (const long type : Posix::kExactFileSystemTypes) std::printf(" %lx", type);
  std::printf("\n");
  return 0;
}

// The run's status line (rtl/StatusLine.h): entries scanned, matches, the
// time since the scan began and the directory being walked.
#pragma once

#include <cstdint>
#include <string>

namespace tarvex {

/// Calls of StatusTick left before it reads the clock again; 0 while no
/// status line is shown, which leaves StatusTick one test.
extern std::uint32_t StatusCountdown;

/// Redraws the status line when the last draw is a tenth of a second old.
void RedrawStatus();

/// Starts the clock of the status line, when one can be shown; its first
/// draw comes a tenth of a second later.
void StartStatus();

/// Called by the walker for every entry that its searches deliver: cheap
/// enough for that, since the clock is read only every few calls.
inline void StatusTick() {
  if (StatusCountdown != 0 && --StatusCountdown == 0) RedrawStatus();
}

/// The status line's text for the counts, the elapsed seconds and the
/// directory.
std::string StatusText(std::int64_t scanned, std::int64_t matches, std::int64_t seconds,
                       const std::string& directory);

}  // namespace tarvex

#include "app/Status.h"

#include <chrono>

#include "app/tarvex.h"
#include "rtl/Dirs.h"
#include "rtl/StatusLine.h"

namespace tarvex {

std::uint32_t StatusCountdown = 0;

namespace {

// Even where each entry takes a slow disk's seek, this many of them pass
// well within the tenth of a second between two draws.
constexpr std::uint32_t kTicksPerClockReading = 16;
constexpr std::int64_t kRedrawMilliseconds = 100;

// Milliseconds on the steady clock.
std::int64_t started = 0;
std::int64_t lastDrawn = 0;

std::int64_t Now() {
  const auto sinceEpoch = std::chrono::steady_clock::now().time_since_epoch();
  return std::chrono::duration_cast<std::chrono::milliseconds>(sinceEpoch).count();
}

std::string TwoDigits(std::int64_t value) {
  std::string digits = std::to_string(value);
  if (digits.size() < 2) digits.insert(digits.begin(), '0');
  return digits;
}

// m:ss, and h:mm:ss from the first hour on.
std::string Elapsed(std::int64_t seconds) {
  const std::string minutes =
      seconds < 3600 ? std::to_string(seconds / 60)
                     : std::to_string(seconds / 3600) + ":" + TwoDigits(seconds / 60 % 60);
  return minutes + ":" + TwoDigits(seconds % 60);
}

}  // namespace

std::string StatusText(std::int64_t scanned, std::int64_t matches, std::int64_t seconds,
                       const std::string& directory) {
  std::string text = std::to_string(scanned) + " scanned, " + std::to_string(matches) +
                     " matches, " + Elapsed(seconds);
  if (!directory.empty()) text += " " + directory;
  return text;
}

void StartStatus() {
  if (!rtl::StatusLineWanted()) return;
  started = Now();
  lastDrawn = started;
  StatusCountdown = kTicksPerClockReading;
}

void RedrawStatus() {
  StatusCountdown = kTicksPerClockReading;
  const std::int64_t now = Now();
  if (now - lastDrawn < kRedrawMilliseconds) return;
  lastDrawn = now;
  const std::int64_t seconds = (now - started) / 1000;
  rtl::DrawStatusLine(StatusText(ScannedCount, MatchCount, seconds, rtl::GetCurrentDir()));
}

}  // namespace tarvex

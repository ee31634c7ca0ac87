// The read-ahead's threads (WorkerPool.cpp): how they start and how they
// end, apart from what they do, which TreeReadAhead.cpp decides.
#pragma once

#include <cstddef>
#include <functional>

namespace Posix {

/// The most workers the read-ahead starts. Cold, one worker for each of 15
/// processors kept the walk supplied: of the owners of a 200,000-entry tree
/// it stat'ed next to none itself. The parallel limit is a fifth faster
/// with 64 threads than with 15 (0.33 s against 0.41 s), which a walk bound
/// by its own calls would not see, and more threads would only take more of
/// a shared machine.
constexpr unsigned kMostWorkers = 16;

/// Starts up to `count` threads, each running a copy of `work`, detached:
/// no thread is ever joined, and nothing waits for one, not even the
/// program's end. Each has a stack of `stackBytes` and every signal
/// blocked, since signals are for the walk's thread. Gives how many
/// started: a thread that cannot be made, or its copy of `work`, ends the
/// starting, and those started go on.
unsigned StartDetached(unsigned count, std::size_t stackBytes,
                       const std::function<void()>& work) noexcept;

}  // namespace Posix

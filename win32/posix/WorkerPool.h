// The read-ahead's threads (WorkerPool.cpp): how they start and how they
// end, apart from what they do, which TreeReadAhead.cpp decides.
#pragma once

#include <cstddef>
#include <functional>

namespace Posix {

/// The most workers the read-ahead starts: cold, one for each of the
/// processors of the machine measured kept the walk supplied; more gain
/// only a walk of many threads, which one bound by its own calls is not,
/// and would take more of a shared machine (bench/README.md, "How many
/// workers start").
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

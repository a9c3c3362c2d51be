// A persistent pool of worker threads for batch evaluation. The threads are
// started once, on first use, and wait on a condition variable between jobs.
#ifndef TOLVEX_SUITE_POOL_H
#define TOLVEX_SUITE_POOL_H

#include <cstddef>
#include <functional>

namespace tolvex {

// Runs body(chunk) for chunk = 0..chunks-1 on at most `threads` threads, the
// calling thread included, and returns when all chunks are done. Chunks are
// handed out one at a time, so uneven chunks balance themselves. Several
// callers may run jobs at once; each waits only for its own.
void parallel_for(std::size_t chunks, int threads, const std::function<void(std::size_t)> &body);

// The CPUs this process may run on (usable_cpus), asked once.
int hardware_threads();

}  // namespace tolvex

#endif  // TOLVEX_SUITE_POOL_H

// What this process may use of the machine: the CPUs it may run on and the
// memory it may hold, which on a shared machine (taskset, a batch system's
// cgroup, ulimit) are less than what the machine has. Internal to
// libtolvex_suite.
#ifndef TOLVEX_SUITE_MACHINE_LIMITS_H
#define TOLVEX_SUITE_MACHINE_LIMITS_H

#include <cstdint>

namespace tolvex {

// The CPUs of the affinity mask, capped by the cgroup's CPU quota
// (cpu.max, rounded up) where there is one; at least 1.
int usable_cpus();

// Bytes: the smallest of the physical memory, the address-space and data
// limits (ulimit -v, -d) and the cgroup's memory.max.
std::uint64_t usable_memory();

}  // namespace tolvex

#endif  // TOLVEX_SUITE_MACHINE_LIMITS_H

// The CPUs and memory this process may use (machine_limits.h).
#include "machine_limits.h"

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>

namespace tolvex {

namespace {

// The folder of this process's cgroup (version 2), or "" without one.
std::string cgroup_folder() {
  std::ifstream in("/proc/self/cgroup");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("0::", 0) == 0) return "/sys/fs/cgroup" + line.substr(3);
  }
  return "";
}

// The first line of a cgroup file, or "".
std::string cgroup_value(const std::string &name) {
  const std::string folder = cgroup_folder();
  if (folder.empty()) return "";
  std::ifstream in(folder + "/" + name);
  std::string line;
  std::getline(in, line);
  return line;
}

}  // namespace

int usable_cpus() {
  int cpus = 0;
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) cpus = CPU_COUNT(&set);
  if (cpus <= 0) cpus = static_cast<int>(std::max(1L, sysconf(_SC_NPROCESSORS_ONLN)));
  // "QUOTA PERIOD" in microseconds, or "max PERIOD" for none.
  const std::string quota = cgroup_value("cpu.max");
  long long q = 0, period = 0;
  if (std::sscanf(quota.c_str(), "%lld %lld", &q, &period) == 2 && q > 0 && period > 0) {
    cpus = std::min<long long>(cpus, std::max(1LL, (q + period - 1) / period));
  }
  return std::max(1, cpus);
}

std::uint64_t usable_memory() {
  std::uint64_t bytes = UINT64_MAX;
  const long pages = sysconf(_SC_PHYS_PAGES), page = sysconf(_SC_PAGESIZE);
  if (pages > 0 && page > 0) bytes = static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page);
  for (const int resource : {RLIMIT_AS, RLIMIT_DATA}) {
    rlimit limit{};
    if (getrlimit(resource, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
      bytes = std::min<std::uint64_t>(bytes, limit.rlim_cur);
    }
  }
  const std::string most = cgroup_value("memory.max");  // "max" for none
  if (!most.empty() && most.find_first_not_of("0123456789") == std::string::npos) {
    bytes = std::min<std::uint64_t>(bytes, std::stoull(most));
  }
  return bytes;
}

}  // namespace tolvex

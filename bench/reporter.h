// A console reporter that also keeps each benchmark's real time per
// iteration by name. With --benchmark_repetitions it keeps the fastest
// repetition: on a shared machine a repetition can only be slowed down by
// other tenants, never sped up, so the minimum is the estimate least moved
// by them (with --benchmark_enable_random_interleaving the repetitions of
// all benchmarks are also mixed in time).
#ifndef TOLVEX_BENCH_REPORTER_H
#define TOLVEX_BENCH_REPORTER_H

#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

// Calls benchmark::Initialize with repeated, interleaved runs by default, so
// that a plain run gives a table worth reading on a shared machine; flags
// given on the command line come later and win.
inline void initialize_with_repetitions(int *argc, char **argv, const char *repetitions, const char *min_time) {
  static std::vector<std::string> defaults;
  defaults = {std::string("--benchmark_repetitions=") + repetitions, "--benchmark_enable_random_interleaving=true",
              std::string("--benchmark_min_time=") + min_time};
  static std::vector<char *> args;
  args.assign(argv, argv + 1);
  for (std::string &d : defaults) args.push_back(d.data());
  args.insert(args.end(), argv + 1, argv + *argc);
  int count = static_cast<int>(args.size());
  args.push_back(nullptr);
  benchmark::Initialize(&count, args.data());
  *argc = count;
}

// Adds the "min" statistic to a registered benchmark.
inline benchmark::internal::Benchmark *with_minimum(benchmark::internal::Benchmark *b) {
  return b->ComputeStatistics("min", [](const std::vector<double> &v) { return *std::min_element(v.begin(), v.end()); });
}

class TimesReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run> &runs) override {
    for (const Run &r : runs) {
      std::string name = r.run_name.str();
      if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "min") {
        ns_[name] = r.GetAdjustedRealTime();
        minima_.insert(name);
      } else if (r.run_type == Run::RT_Iteration && minima_.count(name) == 0) {
        ns_[name] = r.GetAdjustedRealTime();
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  // Real time in ns of a benchmark registered under `name` (0 if not run).
  double ns(const std::string &name) const {
    auto it = ns_.find(name);
    return it == ns_.end() ? 0.0 : it->second;
  }

 private:
  std::map<std::string, double> ns_;
  std::set<std::string> minima_;
};

#endif  // TOLVEX_BENCH_REPORTER_H

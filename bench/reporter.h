// A console reporter that also keeps each benchmark's real time per
// iteration by name: the median of the repetitions when
// --benchmark_repetitions is given (with --benchmark_enable_random_interleaving
// the repetitions of all benchmarks are mixed, so slow drifts of a shared
// machine spread over all of them).
#ifndef TOLVEX_BENCH_REPORTER_H
#define TOLVEX_BENCH_REPORTER_H

#include <benchmark/benchmark.h>

#include <map>
#include <set>
#include <string>
#include <vector>

class TimesReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run> &runs) override {
    for (const Run &r : runs) {
      std::string name = r.run_name.str();
      if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median") {
        ns_[name] = r.GetAdjustedRealTime();
        medians_.insert(name);
      } else if (r.run_type == Run::RT_Iteration && medians_.count(name) == 0) {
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
  std::set<std::string> medians_;
};

#endif  // TOLVEX_BENCH_REPORTER_H

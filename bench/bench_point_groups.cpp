// A batch's groups of points on each path this CPU runs, against the single
// calls of the same points: per point, a group of the path's size (four
// interleaved chains, or four or eight points in the lanes) over 64 points,
// for every objective that has a group form. The single calls are those of
// the library loaded (under LD_PRELOAD of the forced four-lane build, the
// four-lane ones). Prints a table at the end.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "point_groups.h"
#include "reporter.h"
#include "tolvex/suite.h"

namespace {

namespace groups = tolvex::groups;
constexpr int kPoints = 64;

struct Case {
  const tolvex_objective *objective;
  int n;
  groups::Path path;
  int size;
  std::vector<double> x;
};

std::vector<double> points(const tolvex_objective &o, int n) {
  std::vector<double> x(static_cast<std::size_t>(kPoints) * n);
  std::uint64_t state = 977 + static_cast<std::uint64_t>(o.number) * 1000 + n;
  for (double &v : x) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    v = o.domain_lower + (o.domain_upper - o.domain_lower) * static_cast<double>(state >> 11) * 0x1p-53;
  }
  return x;
}

std::string key(const Case &c, const char *what) {
  return std::string(c.objective->label) + "/n:" + std::to_string(c.n) + "/" + groups::name_of(c.path) + "/" + what;
}

}  // namespace

int main(int argc, char **argv) {
  initialize_with_repetitions(&argc, argv, "15", "0.01");
  static std::vector<Case> cases;
  for (const groups::Path path : groups::paths_of_this_cpu()) {
    for (int i = 0; i < TOLVEX_OBJECTIVE_COUNT; ++i) {
      const tolvex_objective *o = tolvex_objective_at(i);
      for (int n : {10, 16, 32, 100, 1000}) {
        const int size = groups::group_size(path, o->number, n);
        if (size > 0) cases.push_back({o, n, path, size, points(*o, n)});
      }
    }
  }
  for (const Case &c : cases) {
    with_minimum(benchmark::RegisterBenchmark(key(c, "single").c_str(), [&c](benchmark::State &state) {
      for (auto _ : state) {
        for (int k = 0; k < kPoints; ++k) benchmark::DoNotOptimize(c.objective->twin(c.n, c.x.data() + k * c.n));
      }
    }));
    with_minimum(benchmark::RegisterBenchmark(key(c, "group").c_str(), [&c](benchmark::State &state) {
      double out[kPoints];
      for (auto _ : state) {
        for (int k = 0; k < kPoints; k += c.size) {
          groups::evaluate(c.path, *c.objective, c.n, c.size, c.x.data() + k * c.n, out + k);
        }
        benchmark::DoNotOptimize(out);
      }
    }));
  }
  TimesReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\ngroups of points, %d points, one thread: ns per point\n%-5s %6s %-12s %6s %10s %10s %13s\n", kPoints,
              "", "n", "path", "group", "single", "grouped", "group/single");
  for (const Case &c : cases) {
    const double single = reporter.ns(key(c, "single")) / kPoints;
    const double group = reporter.ns(key(c, "group")) / kPoints;
    if (single == 0 || group == 0) continue;
    std::printf("%-5s %6d %-12s %6d %10.1f %10.1f %13.3f\n", c.objective->label, c.n, groups::name_of(c.path), c.size,
                single, group, group / single);
  }
  benchmark::Shutdown();
  return 0;
}

// Each optimiser's own cost per evaluation: a whole run of it on F1 (time
// per evaluation) against F1's evaluations alone at the same n, side by
// side. The difference is the time outside the objective: sampling,
// sorting, the strategy's updates and, for CMA-ES, its eigendecompositions.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "reporter.h"
#include "tolvex/suite.h"

namespace {

std::string key(const char *what, int n) { return std::string(what) + "/n:" + std::to_string(n); }

// Evaluations per run: enough for the strategies' steady state (at n = 1000,
// CMA-ES renews its eigendecomposition every 41 generations of 24, about
// 1000 evaluations).
std::int64_t budget_for(int n) { return n >= 1000 ? 20000 : 50000; }

}  // namespace

int main(int argc, char **argv) {
  initialize_with_repetitions(&argc, argv, "5", "0.05");
  const tolvex_objective *f1 = tolvex_find("F1");
  const char *optimisers[] = {"de", "random", "cmaes", "sep-cmaes", "lshade", "spso"};
  const int dimensions[] = {10, 100, 300, 1000};
  for (int n : dimensions) {
    std::vector<double> x(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) x[i] = -50.0 + i % 7;
    with_minimum(benchmark::RegisterBenchmark(key("F1", n).c_str(), [f1, n, x](benchmark::State &state) {
      for (auto _ : state) benchmark::DoNotOptimize(f1->extended(n, x.data()));
      state.SetItemsProcessed(state.iterations());
    }));
    for (const char *name : optimisers) {
      const tolvex_optimiser *o = tolvex_find_optimiser(name);
      with_minimum(benchmark::RegisterBenchmark(key(name, n).c_str(), [o, n](benchmark::State &state) {
        std::int64_t evaluations = 0;
        for (auto _ : state) {
          tolvex_run_settings s{1, n, 0, o->id, budget_for(n), 1};
          tolvex_run_result r{};
          tolvex_run(&s, &r, nullptr);
          evaluations += r.evaluations;
          tolvex_run_free(&r);
        }
        state.SetItemsProcessed(evaluations);
      }));
    }
  }
  TimesReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\nEach optimiser's own cost per evaluation on F1, in F1 evaluations (time per evaluation of a run,\n"
              "less one F1 evaluation, over one F1 evaluation)\n%-10s %5s %12s %12s\n", "", "n", "F1 ns", "overhead");
  for (int n : dimensions) {
    const double objective = reporter.ns(key("F1", n));
    for (const char *name : optimisers) {
      const double per_evaluation = reporter.ns(key(name, n)) / static_cast<double>(budget_for(n));
      std::printf("%-10s %5d %12.1f %12.2f\n", name, n, objective, (per_evaluation - objective) / objective);
    }
  }
  benchmark::Shutdown();
  return 0;
}

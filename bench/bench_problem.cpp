// What the logged problem adds to an evaluation: a user's optimiser calling
// tolvex_problem_evaluate (one point per call, or batches of 100 points on
// one thread) against the same points given straight to the objective. The
// ratio is the harness's cost per evaluation: counting, the extended error
// and the trace.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "reporter.h"
#include "tolvex/suite.h"

namespace {

// Must stay a multiple of kBatch: the batch loop steps by kBatch up to kPoints and each call reads
// a whole batch, so 10000 points make exactly 100 calls of 100.
constexpr int kPoints = 10000;
constexpr int kBatch = 100;

std::string key(const char *label, int n, const char *how) {
  return std::string(label) + "/n:" + std::to_string(n) + "/" + how;
}

// The points are the same in every run. Each coordinate is a multiplicative hash of its index,
// reduced to 0..10006 and scaled into the domain, upper bound excluded. Index 0 gives the lower
// bound; index 1 gives 2654435761 % 10007 = 8962, about 0.896 of the way up.
std::vector<double> points_for(const tolvex_objective &o, int n) {
  std::vector<double> x(static_cast<std::size_t>(kPoints) * n);
  for (std::size_t i = 0; i < x.size(); ++i) {
    x[i] = o.domain_lower + (o.domain_upper - o.domain_lower) * static_cast<double>((i * 2654435761u) % 10007) / 10007;
  }
  return x;
}

// A problem with room for every point of every iteration.
tolvex_problem *open_problem(const tolvex_objective &o, int n) {
  tolvex_run_settings s{o.number, n, 0, TOLVEX_OPTIMISER_USER, TOLVEX_MAX_BUDGET, 1};
  tolvex_problem *p = nullptr;
  tolvex_problem_open(&s, "bench", nullptr, &p, nullptr, 0);
  return p;
}

}  // namespace

int main(int argc, char **argv) {
  initialize_with_repetitions(&argc, argv, "10", "0.03");
  const char *labels[] = {"F1", "F4", "F13"};
  const int dimensions[] = {4, 10, 100};  // F13 takes n >= 4
  for (const char *label : labels) {
    const tolvex_objective *o = tolvex_find(label);
    for (int n : dimensions) {
      const std::vector<double> x = points_for(*o, n);
      // The lambdas capture x by value because they run in RunSpecifiedBenchmarks, long after this
      // loop's vector is gone.
      with_minimum(benchmark::RegisterBenchmark(key(label, n, "direct").c_str(), [o, n, x](benchmark::State &state) {
        for (auto _ : state) {
          for (int i = 0; i < kPoints; ++i) benchmark::DoNotOptimize(o->extended(n, &x[static_cast<std::size_t>(i) * n]));
        }
        state.SetItemsProcessed(state.iterations() * kPoints);
      }));
      with_minimum(benchmark::RegisterBenchmark(key(label, n, "one").c_str(), [o, n, x](benchmark::State &state) {
        // Opened and freed outside the timed loop, so only the evaluations are timed. One problem
        // serves all iterations of a repetition, and its count keeps growing, hence the largest
        // budget.
        tolvex_problem *p = open_problem(*o, n);
        double e;
        for (auto _ : state) {
          for (int i = 0; i < kPoints; ++i) tolvex_problem_evaluate(p, n, 1, &x[static_cast<std::size_t>(i) * n], &e, nullptr, 1);
          benchmark::DoNotOptimize(e);
        }
        state.SetItemsProcessed(state.iterations() * kPoints);
        tolvex_problem_free(p);
      }));
      with_minimum(benchmark::RegisterBenchmark(key(label, n, "batch").c_str(), [o, n, x](benchmark::State &state) {
        tolvex_problem *p = open_problem(*o, n);
        std::vector<double> e(kBatch);
        for (auto _ : state) {
          // The inner loop covers the same kPoints points as the other two variants, so the three
          // times per iteration compare directly.
          for (int i = 0; i < kPoints; i += kBatch) {
            tolvex_problem_evaluate(p, n, kBatch, &x[static_cast<std::size_t>(i) * n], e.data(), nullptr, 1);
          }
          benchmark::DoNotOptimize(e.data());
        }
        state.SetItemsProcessed(state.iterations() * kPoints);
        tolvex_problem_free(p);
      }));
    }
  }
  TimesReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\nThe logged problem against the objective alone (time per evaluation, ratio)\n%-5s %5s %12s %12s %12s\n",
              "", "n", "direct ns", "one / direct", "batch / direct");
  for (const char *label : labels) {
    for (int n : dimensions) {
      // The reporter holds time per iteration, and an iteration is kPoints evaluations. With
      // 2,000,000 ns direct and 2,500,000 ns for "one", the row shows 200.0 ns and a ratio of
      // 1.25. The keys must be built exactly as at registration.
      const double direct = reporter.ns(key(label, n, "direct")) / kPoints;
      std::printf("%-5s %5d %12.1f %12.2f %12.2f\n", label, n, direct, reporter.ns(key(label, n, "one")) / kPoints / direct,
                  reporter.ns(key(label, n, "batch")) / kPoints / direct);
    }
  }
  benchmark::Shutdown();
  return 0;
}

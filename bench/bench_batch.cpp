// Batch throughput against the thread count: points per second for
// n = 10, 100 and 1000, and the speed-up over one thread.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "reporter.h"
#include "tolvex/suite.h"

namespace {

std::vector<int> thread_counts() {
  std::vector<int> out;
  for (int t = 1; t < tolvex_hardware_threads(); t *= 2) out.push_back(t);
  out.push_back(tolvex_hardware_threads());
  return out;
}

std::string key(int n, int threads) { return "F4/n:" + std::to_string(n) + "/threads:" + std::to_string(threads); }

}  // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  const tolvex_objective *f4 = tolvex_find("F4");
  const int points = 10000;
  static std::map<int, std::vector<double>> inputs;
  for (int n : {10, 100, 1000}) {
    std::vector<double> &x = inputs[n];
    x.resize(static_cast<std::size_t>(points) * n);
    for (std::size_t i = 0; i < x.size(); ++i) x[i] = -5.0 + 10.0 * static_cast<double>((i * 2654435761u) % 10007) / 10007;
    for (int t : thread_counts()) {
      with_minimum(benchmark::RegisterBenchmark(key(n, t).c_str(), [f4, n, t, points](benchmark::State &state) {
        std::vector<double> out(points);
        for (auto _ : state) {
          tolvex_batch_double(reinterpret_cast<const void *>(f4->extended), n, points, inputs[n].data(), out.data(), t);
          benchmark::DoNotOptimize(out.data());
        }
        state.SetItemsProcessed(state.iterations() * points);
      })->UseRealTime());
    }
  }
  TimesReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\nF4, batches of %d points\n%6s %8s %16s %9s %11s\n", points, "n", "threads", "points/s", "speed-up",
              "efficiency");
  for (int n : {10, 100, 1000}) {
    const double one = reporter.ns(key(n, 1) + "/real_time");
    for (int t : thread_counts()) {
      const double ns = reporter.ns(key(n, t) + "/real_time");
      std::printf("%6d %8d %16.0f %9.2f %11.2f\n", n, t, points / (ns * 1e-9), one / ns, one / ns / t);
    }
  }
  benchmark::Shutdown();
  return 0;
}

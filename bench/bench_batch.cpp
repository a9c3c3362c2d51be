// Batch throughput against the thread count: points per second of F1 (the
// cheapest per component), F4 and F9 (the costliest) for n = 10, 100 and
// 1000, and the speed-up over one thread. Beside each batch
// runs the machine's own scaling: the same points split evenly over plain
// threads that busy-wait between rounds (no pool, no chunks, no sleeping),
// which shows how much of a shortfall is the machine's (shared cores, clock
// drops under load) and how much the pool's.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <map>
#include <string>
#include <thread>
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

std::string key(const char *label, const char *what, int n, int threads) {
  return std::string(label) + "/" + what + "/n:" + std::to_string(n) + "/threads:" + std::to_string(threads);
}

const char *const kObjectives[] = {"F1", "F4", "F9"};

// Evaluates points [k * m / threads, (k + 1) * m / threads) on thread k for
// k = 0..threads-1, thread 0 being the caller; the others spin between rounds.
class PlainThreads {
 public:
  PlainThreads(int threads, const tolvex_objective *o, int n, std::int64_t m, const double *x, double *out)
      : threads_(threads), o_(o), n_(n), m_(m), x_(x), out_(out) {
    for (int k = 1; k < threads; ++k) {
      workers_.emplace_back([this, k] {
        int seen = 0;
        while (!stop_.load(std::memory_order_acquire)) {
          int round = round_.load(std::memory_order_acquire);
          if (round == seen) continue;
          seen = round;
          slice(k);
          done_.fetch_add(1, std::memory_order_acq_rel);
        }
      });
    }
  }
  ~PlainThreads() {
    stop_.store(true, std::memory_order_release);
    for (std::thread &t : workers_) t.join();
  }
  void run() {
    done_.store(0, std::memory_order_release);
    round_.fetch_add(1, std::memory_order_acq_rel);
    slice(0);
    while (done_.load(std::memory_order_acquire) < threads_ - 1) {
    }
  }

 private:
  void slice(int k) {
    const std::int64_t begin = m_ * k / threads_, end = m_ * (k + 1) / threads_;
    for (std::int64_t i = begin; i < end; ++i) out_[i] = o_->twin(n_, x_ + i * n_);
  }
  const int threads_;
  const tolvex_objective *o_;
  const int n_;
  const std::int64_t m_;
  const double *x_;
  double *out_;
  std::atomic<int> round_{0};
  std::atomic<int> done_{0};
  std::atomic<bool> stop_{false};
  std::vector<std::thread> workers_;
};

}  // namespace

int main(int argc, char **argv) {
  initialize_with_repetitions(&argc, argv, "10", "0.03");
  const int points = 10000;
  static std::map<int, std::vector<double>> inputs;
  for (int n : {10, 100, 1000}) {
    std::vector<double> &x = inputs[n];
    x.resize(static_cast<std::size_t>(points) * n);
    for (std::size_t i = 0; i < x.size(); ++i) x[i] = -5.0 + 10.0 * static_cast<double>((i * 2654435761u) % 10007) / 10007;
    for (const char *label : kObjectives) {
      const tolvex_objective *o = tolvex_find(label);
      for (int t : thread_counts()) {
        with_minimum(benchmark::RegisterBenchmark(key(label, "batch", n, t).c_str(), [o, n, t, points](benchmark::State &state) {
          std::vector<double> out(points);
          for (auto _ : state) {
            tolvex_batch_double(o, n, points, inputs[n].data(), out.data(), t);
            benchmark::DoNotOptimize(out.data());
          }
          state.SetItemsProcessed(state.iterations() * points);
        })->UseRealTime());
        with_minimum(benchmark::RegisterBenchmark(key(label, "plain", n, t).c_str(), [o, n, t, points](benchmark::State &state) {
          std::vector<double> out(points);
          PlainThreads plain(t, o, n, points, inputs[n].data(), out.data());
          for (auto _ : state) {
            plain.run();
            benchmark::DoNotOptimize(out.data());
          }
          state.SetItemsProcessed(state.iterations() * points);
        })->UseRealTime());
      }
    }
  }
  TimesReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\nbatches of %d points\n%-4s %6s %8s %16s %9s %11s %18s\n", points, "", "n", "threads", "points/s",
              "speed-up", "efficiency", "plain efficiency");
  for (const char *label : kObjectives) {
    for (int n : {10, 100, 1000}) {
      const double one = reporter.ns(key(label, "batch", n, 1) + "/real_time");
      const double plain_one = reporter.ns(key(label, "plain", n, 1) + "/real_time");
      for (int t : thread_counts()) {
        const double ns = reporter.ns(key(label, "batch", n, t) + "/real_time");
        const double plain = reporter.ns(key(label, "plain", n, t) + "/real_time");
        std::printf("%-4s %6d %8d %16.0f %9.2f %11.2f %18.2f\n", label, n, t, points / (ns * 1e-9), one / ns,
                    one / ns / t, plain_one / plain / t);
      }
    }
  }
  benchmark::Shutdown();
  return 0;
}

// Each objective against its floors: the math-library calls it cannot avoid,
// one scalar call per term on the same arguments, and the reads of x and of
// its table, with nothing else. The floor calls the scalar math functions of
// this build (correctly rounded, or the platform's); the platform floor calls
// the platform's libm (glibc's cos, sin, exp and pow, looked up in libm.so.6),
// which is what an implementation that calls the C library pays. For the
// objectives without math calls both are the chains their definition
// fixes: the reads and the extended additions (F3's terms in double, F7's
// product, F8's squared prefix sums), so that the ratio is what the call
// adds. All run side by side in one process, so the ratios
// mean something on a noisy machine. Prints a table at the end.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <string>
#include <vector>

#include "catalog.h"
#include "math_calls.h"
#include "platform_libm.h"
#include "reporter.h"
#include "tolvex/suite.h"

namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr double kThreePi = 9.42477796076938;
constexpr double kFourPi = 12.566370614359172;

// The reads and the extended accumulation alone.
double loads(int n, const double *x, const double *o) {
  long double s = 0.0L;
  for (int i = 0; i < n; ++i) s += x[i] - (o != nullptr ? o[i] : 0.0);
  return static_cast<double>(s);
}
// A plain serial maximum of |x - o|, as F2 forms it (the comparison keeps the
// order: a NaN is replaced by the next component).
double largest(int n, const double *x, const double *o) {
  double m = std::fabs(x[0] - o[0]);
  for (int i = 1; i < n; ++i) {
    double d = std::fabs(x[i] - o[i]);
    m = m > d ? m : d;
  }
  return m;
}
// Schwefel 2.22's two chains: the extended sum and the extended product of
// |x - o|, side by side.
double sum_and_product(int n, const double *x, const double *o) {
  long double s = 0.0L, p = 1.0L;
  for (int i = 0; i < n; ++i) {
    const double a = std::fabs(x[i] - (o != nullptr ? o[i] : 0.0));
    s += a;
    p *= a;
  }
  return static_cast<double>(s + p);
}
// Schwefel 1.2's chains: the extended prefix sum, and the sum of its
// squares (the second fed by the first).
double prefix_squares(int n, const double *x, const double *o) {
  long double prefix = 0.0L, s = 0.0L;
  for (int i = 0; i < n; ++i) {
    prefix += x[i] - o[i];
    s += prefix * prefix;
  }
  return static_cast<double>(s);
}
// Rosenbrock's chain: its two terms per pair, 100 (z_i^2 - z_{i+1})^2 and
// (z_i - 1)^2 in double, added to the extended sum one after the other.
double rosenbrock_pairs(int n, const double *x, const double *o) {
  long double s = 0.0L;
  for (int i = 0; i + 1 < n; ++i) {
    const double z = (x[i] - o[i]) + 1.0, z_next = (x[i + 1] - o[i + 1]) + 1.0;
    const double u = z * z - z_next, v = z - 1.0;
    s += (u * u) * 100.0;
    s += v * v;
  }
  return static_cast<double>(s);
}
// The scalar math functions of this build.
struct BuildMath {
  static double cos(double x) { return tolvex::math::cos(x); }
  static double sin(double x) { return tolvex::math::sin(x); }
  static double exp(double x) { return tolvex::math::exp(x); }
  static double quarter_power(double s) { return tolvex::math::quarter_power(s); }
  static double tenth_power(double s) { return tolvex::math::tenth_power(s); }
};


// One cos per component, as Rastrigin and Ackley call it.
template <typename M>
double cosines(int n, const double *x, const double *o) {
  double s = 0.0;
  for (int i = 0; i < n; ++i) s += M::cos((x[i] - (o != nullptr ? o[i] : 0.0)) * kTwoPi);
  return s;
}
// A sin and two pow per pair (a, b); `closing` adds the pair (last, first).
template <typename M>
double f10_pairs(int n, const double *x, const double *o, bool closing) {
  double s = 0.0;
  auto z = [&](int i) { return x[i] - (o != nullptr ? o[i] : 0.0); };
  auto pair = [&](double a, double b) {
    double q = a * a + b * b;
    s += M::sin(M::tenth_power(q) * 50.0) + M::quarter_power(q);
  };
  for (int i = 0; i + 1 < n; ++i) pair(z(i), z(i + 1));
  if (closing && n > 0) pair(z(n - 1), z(0));
  return s;
}
// Two cos per adjacent pair.
template <typename M>
double bohachevsky_pairs(int n, const double *x, const double *o) {
  double s = 0.0;
  auto z = [&](int i) { return x[i] - (o != nullptr ? o[i] : 0.0); };
  for (int i = 0; i + 1 < n; ++i) s += M::cos(z(i) * kThreePi) + M::cos(kFourPi * z(i + 1));
  return s;
}

// The split of a hybrid is prepared outside the timed loop: the floor does
// not pay for the copies the objective makes.
using Split = tolvex::catalog::SplitParts;
using tolvex::catalog::split_reference;

int len(const std::vector<double> &v) { return static_cast<int>(v.size()); }

template <typename M>
double floor_of(int number, const std::vector<double> &x, const Split &s) {
  const int n = len(x);
  const double *p = x.data();
  switch (number) {
    case 1: return loads(n, p, sphere);
    case 2: return largest(n, p, schwefel);
    case 3: return rosenbrock_pairs(n, p, rosenbrock);
    case 4: return cosines<M>(n, p, rastrigin);
    case 5: {
      double prod = 1.0;
      for (int i = 0; i < n; ++i) prod *= M::cos((p[i] - griewank[i]) / std::sqrt(static_cast<double>(i + 1)));
      return prod;
    }
    case 6: return cosines<M>(n, p, ackley) + M::exp(std::sqrt(p[0] * p[0])) + M::exp(p[n - 1]);
    case 7: return sum_and_product(n, p, f7);
    case 8: return prefix_squares(n, p, f8);
    case 9: return f10_pairs<M>(n, p, f9, true);
    case 10: return bohachevsky_pairs<M>(n, p, f10);
    case 11: return f10_pairs<M>(n, p, f11, false);
    case 12: case 16: return f10_pairs<M>(len(s.even), s.even.data(), nullptr, true) + loads(len(s.odd), s.odd.data(), sphere);
    case 13: case 17: return f10_pairs<M>(len(s.even), s.even.data(), nullptr, true) + rosenbrock_pairs(len(s.odd), s.odd.data(), rosenbrock);
    case 14: case 18: return f10_pairs<M>(len(s.even), s.even.data(), nullptr, true) + cosines<M>(len(s.odd), s.odd.data(), rastrigin);
    case 15: case 19: return bohachevsky_pairs<M>(len(s.even), s.even.data(), nullptr) + sum_and_product(len(s.odd), s.odd.data(), nullptr);
  }
  return 0.0;
}

struct Case {
  const tolvex_objective *objective;
  int n;
  std::vector<double> x;
  Split parts;
  std::vector<double> batch;  // kBatch points
};

std::vector<double> point(const tolvex_objective &o, int n, int salt = 0) {
  // A point in the search domain, away from the optimum; `salt` picks another.
  std::vector<double> x(n);
  std::uint64_t state = 12345 + static_cast<std::uint64_t>(o.number) * 1000 + n + 1000000 * static_cast<std::uint64_t>(salt);
  for (double &v : x) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    v = o.domain_lower + (o.domain_upper - o.domain_lower) * static_cast<double>(state >> 11) * 0x1p-53;
  }
  return x;
}

Split parts_of(const tolvex_objective &o, const std::vector<double> &x) {
  return o.number >= 12 ? split_reference(x, tolvex::hybrid::split_of(o.number)) : Split{};
}

// The points of a batch: kBatch different points, one after the other.
constexpr int kBatch = 64;
std::vector<double> points(const tolvex_objective &o, int n) {
  std::vector<double> out;
  for (int k = 0; k < kBatch; ++k) {
    std::vector<double> x = point(o, n, k + 1);
    out.insert(out.end(), x.begin(), x.end());
  }
  return out;
}

std::string key(const tolvex_objective &o, int n, const char *what) {
  return std::string(o.label) + "/n:" + std::to_string(n) + "/" + what;
}

}  // namespace

int main(int argc, char **argv) {
  initialize_with_repetitions(&argc, argv, "15", "0.01");
  static std::vector<Case> cases;
  for (int i = 0; i < TOLVEX_OBJECTIVE_COUNT; ++i) {
    const tolvex_objective *o = tolvex_objective_at(i);
    for (int n : {10, 100, 1000}) {
      std::vector<double> x = point(*o, n);
      cases.push_back({o, n, x, parts_of(*o, x), points(*o, n)});
    }
  }
  for (const Case &c : cases) {
    with_minimum(benchmark::RegisterBenchmark(key(*c.objective, c.n, "objective").c_str(), [&c](benchmark::State &state) {
      for (auto _ : state) benchmark::DoNotOptimize(c.objective->extended(c.n, c.x.data()));
    }));
    with_minimum(benchmark::RegisterBenchmark(key(*c.objective, c.n, "floor").c_str(), [&c](benchmark::State &state) {
      for (auto _ : state) benchmark::DoNotOptimize(floor_of<BuildMath>(c.objective->number, c.x, c.parts));
    }));
    with_minimum(
        benchmark::RegisterBenchmark(key(*c.objective, c.n, "platform floor").c_str(), [&c](benchmark::State &state) {
          for (auto _ : state) benchmark::DoNotOptimize(floor_of<PlatformMath>(c.objective->number, c.x, c.parts));
        }));
    // A batch of kBatch points on one thread, against the same points by
    // single calls: per point, what a batch saves.
    with_minimum(benchmark::RegisterBenchmark(key(*c.objective, c.n, "singles").c_str(), [&c](benchmark::State &state) {
      for (auto _ : state) {
        for (int k = 0; k < kBatch; ++k) benchmark::DoNotOptimize(c.objective->twin(c.n, c.batch.data() + k * c.n));
      }
    }));
    with_minimum(benchmark::RegisterBenchmark(key(*c.objective, c.n, "batch").c_str(), [&c](benchmark::State &state) {
      double out[kBatch];
      for (auto _ : state) {
        tolvex_batch_double(c.objective, c.n, kBatch, c.batch.data(), out, 1);
        benchmark::DoNotOptimize(out);
      }
    }));
  }
  TimesReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);

  // A batch's table, then the single calls' (each ends at a blank line).
  std::printf("\nbatches of %d points, one thread: ns per point\n%-5s %6s %10s %10s %13s %10s\n", kBatch, "", "n",
              "single", "batch", "batch/single", "/platform");
  for (const Case &c : cases) {
    const double single = reporter.ns(key(*c.objective, c.n, "singles")) / kBatch;
    const double batch = reporter.ns(key(*c.objective, c.n, "batch")) / kBatch;
    const double platform = reporter.ns(key(*c.objective, c.n, "platform floor"));
    if (single == 0 || batch == 0 || platform == 0) continue;
    std::printf("%-5s %6d %10.1f %10.1f %13.3f %10.3f\n", c.objective->label, c.n, single, batch, batch / single,
                batch / platform);
  }
  std::printf("\n%-5s %6s %12s %12s %12s %12s %8s %10s\n", "", "n", "ns/eval", "ns/comp", "floor", "platform",
              "ratio", "/platform");
  for (const Case &c : cases) {
    const double obj = reporter.ns(key(*c.objective, c.n, "objective"));
    const double flo = reporter.ns(key(*c.objective, c.n, "floor"));
    const double platform = reporter.ns(key(*c.objective, c.n, "platform floor"));
    if (obj == 0 || flo == 0 || platform == 0) continue;
    std::printf("%-5s %6d %12.1f %12.2f %12.1f %12.1f %8.3f %10.3f\n", c.objective->label, c.n, obj, obj / c.n, flo,
                platform, obj / flo, obj / platform);
  }
  benchmark::Shutdown();
  return 0;
}

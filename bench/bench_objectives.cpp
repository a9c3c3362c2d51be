// Each objective against its floor: the math-library calls it cannot avoid,
// on the same arguments, and the reads of x and of its table, with nothing
// else. The floor calls the math functions the objectives use in this build
// (correctly rounded, or the platform's). Both run side by side in one
// process, so the ratio objective/floor means something on a noisy machine.
// Prints a table at the end.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "catalog.h"
#include "math.h"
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
// Rosenbrock's accumulation: two extended additions per pair, in sequence.
double loads_two_terms(int n, const double *x, const double *o) {
  long double s = 0.0L;
  for (int i = 0; i + 1 < n; ++i) {
    s += x[i] - o[i];
    s += x[i + 1] - o[i + 1];
  }
  return static_cast<double>(s);
}
// One cos per component, as Rastrigin and Ackley call it.
double cosines(int n, const double *x, const double *o) {
  double s = 0.0;
  for (int i = 0; i < n; ++i) s += tolvex::math::cos((x[i] - (o != nullptr ? o[i] : 0.0)) * kTwoPi);
  return s;
}
// A sin and two pow per pair (a, b); `closing` adds the pair (last, first).
double f10_pairs(int n, const double *x, const double *o, bool closing) {
  double s = 0.0;
  auto z = [&](int i) { return x[i] - (o != nullptr ? o[i] : 0.0); };
  auto pair = [&](double a, double b) {
    double q = a * a + b * b;
    s += tolvex::math::sin(tolvex::math::tenth_power(q) * 50.0) + tolvex::math::quarter_power(q);
  };
  for (int i = 0; i + 1 < n; ++i) pair(z(i), z(i + 1));
  if (closing && n > 0) pair(z(n - 1), z(0));
  return s;
}
// Two cos per adjacent pair.
double bohachevsky_pairs(int n, const double *x, const double *o) {
  double s = 0.0;
  auto z = [&](int i) { return x[i] - (o != nullptr ? o[i] : 0.0); };
  for (int i = 0; i + 1 < n; ++i) s += tolvex::math::cos(z(i) * kThreePi) + tolvex::math::cos(kFourPi * z(i + 1));
  return s;
}

// The split of a hybrid is prepared outside the timed loop: the floor does
// not pay for the copies the objective makes.
using Split = tolvex_test::SplitParts;
using tolvex_test::split_reference;

int len(const std::vector<double> &v) { return static_cast<int>(v.size()); }

double floor_of(int number, const std::vector<double> &x, const Split &s) {
  const int n = len(x);
  const double *p = x.data();
  switch (number) {
    case 1: return loads(n, p, sphere);
    case 2: return loads(n, p, schwefel);
    case 3: return loads_two_terms(n, p, rosenbrock);
    case 4: return cosines(n, p, rastrigin);
    case 5: {
      double prod = 1.0;
      for (int i = 0; i < n; ++i) prod *= tolvex::math::cos((p[i] - griewank[i]) / std::sqrt(static_cast<double>(i + 1)));
      return prod;
    }
    case 6: return cosines(n, p, ackley) + tolvex::math::exp(std::sqrt(p[0] * p[0])) + tolvex::math::exp(p[n - 1]);
    case 7: return loads(n, p, f7);
    case 8: return loads(n, p, f8);
    case 9: return f10_pairs(n, p, f9, true);
    case 10: return bohachevsky_pairs(n, p, f10);
    case 11: return f10_pairs(n, p, f11, false);
    case 12: case 16: return f10_pairs(len(s.even), s.even.data(), nullptr, true) + loads(len(s.odd), s.odd.data(), sphere);
    case 13: case 17: return f10_pairs(len(s.even), s.even.data(), nullptr, true) + loads_two_terms(len(s.odd), s.odd.data(), rosenbrock);
    case 14: case 18: return f10_pairs(len(s.even), s.even.data(), nullptr, true) + cosines(len(s.odd), s.odd.data(), rastrigin);
    case 15: case 19: return bohachevsky_pairs(len(s.even), s.even.data(), nullptr) + loads(len(s.odd), s.odd.data(), nullptr);
  }
  return 0.0;
}

struct Case {
  const tolvex_objective *objective;
  int n;
  std::vector<double> x;
  Split parts;
};

std::vector<double> point(const tolvex_objective &o, int n) {
  // A point in the search domain, away from the optimum.
  std::vector<double> x(n);
  std::uint64_t state = 12345 + static_cast<std::uint64_t>(o.number) * 1000 + n;
  for (double &v : x) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    v = o.domain_lower + (o.domain_upper - o.domain_lower) * static_cast<double>(state >> 11) * 0x1p-53;
  }
  return x;
}

Split parts_of(const tolvex_objective &o, const std::vector<double> &x) {
  switch (o.number) {
    case 12: case 13: case 14: return split_reference(x, 0.25, false);
    case 16: return split_reference(x, 0.5, false);
    case 17: case 18: return split_reference(x, 0.25, true);
    case 15: return split_reference(x, 0.25, false, f15);
    case 19: return split_reference(x, 0.25, true, f19);
  }
  return {};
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
      cases.push_back({o, n, x, parts_of(*o, x)});
    }
  }
  for (const Case &c : cases) {
    with_minimum(benchmark::RegisterBenchmark(key(*c.objective, c.n, "objective").c_str(), [&c](benchmark::State &state) {
      for (auto _ : state) benchmark::DoNotOptimize(c.objective->extended(c.n, c.x.data()));
    }));
    with_minimum(benchmark::RegisterBenchmark(key(*c.objective, c.n, "floor").c_str(), [&c](benchmark::State &state) {
      for (auto _ : state) benchmark::DoNotOptimize(floor_of(c.objective->number, c.x, c.parts));
    }));
  }
  TimesReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);

  std::printf("\n%-5s %6s %14s %14s %14s %8s\n", "", "n", "ns/eval", "ns/component", "floor ns/eval", "ratio");
  for (const Case &c : cases) {
    const double obj = reporter.ns(key(*c.objective, c.n, "objective"));
    const double flo = reporter.ns(key(*c.objective, c.n, "floor"));
    if (obj == 0 || flo == 0) continue;
    std::printf("%-5s %6d %14.1f %14.2f %14.1f %8.3f\n", c.objective->label, c.n, obj, obj / c.n, flo, obj / flo);
  }
  benchmark::Shutdown();
  return 0;
}

// The five math functions per element on 1000 arguments of the objectives'
// kind: the platform's libm (glibc's scalar calls, looked up in libm.so.6),
// the correctly rounded scalar functions, the functions a CPU without AVX2
// and FMA runs (the portable cos, sin and exp, the powers' plain build), and
// the array kernels on each path this CPU runs (scalar calls, four lanes
// with AVX2 and FMA, eight with AVX-512F), and, where the build found it,
// SLEEF's u10 vector functions on the same instruction sets. Prints a table
// of ns per element and the ratios at the end. Run with
// GLIBC_TUNABLES=glibc.cpu.hwcaps=-AVX2,-FMA, the platform column is glibc's
// code for a CPU without FMA.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "math_calls.h"
#include "platform_libm.h"
#include "reporter.h"
#if defined(TOLVEX_BENCH_SLEEF)
#include "sleef_lanes.h"
#endif

namespace {

namespace cr = tolvex::math::correctly_rounded;


using Each = void (*)(cr::Kernels, const double *, double *, int);

double quarter_power_plain(double s) {
  double r;
  cr::power_path(cr::Function::quarter_power, cr::Build::plain, s, &r);
  return r;
}
double tenth_power_plain(double s) {
  double r;
  cr::power_path(cr::Function::tenth_power, cr::Build::plain, s, &r);
  return r;
}

struct Function {
  const char *name;
  double (*correct)(double);
  Each each;
  double (*platform)(double);
  double (*baseline)(double);  // what a CPU without AVX2 and FMA computes
  std::vector<double> arguments;
  int sleef;  // the SleefFunction, where SLEEF is built in
};

constexpr int kCount = 1000;

// Arguments as the objectives make them: 2 pi z for z in [-5, 5] (Rastrigin),
// 50 s^0.1 for the sine, Ackley's exp arguments, norms s = a^2 + b^2 for
// |a|, |b| <= 100.
std::vector<double> arguments(int kind) {
  std::vector<double> v(kCount);
  std::uint64_t state = 2026 + static_cast<std::uint64_t>(kind);
  for (double &x : v) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    const double u = static_cast<double>(state >> 11) * 0x1p-53;
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    const double w = static_cast<double>(state >> 11) * 0x1p-53;
    switch (kind) {
      case 0: x = (u - 0.5) * 10.0 * 6.283185307179586; break;
      case 1: x = 50.0 * (1.0 + 2.0 * u); break;
      case 2: x = -20.0 * u; break;
      default: x = (200.0 * u - 100.0) * (200.0 * u - 100.0) + (200.0 * w - 100.0) * (200.0 * w - 100.0);
    }
  }
  return v;
}

}  // namespace

int main(int argc, char **argv) {
  initialize_with_repetitions(&argc, argv, "15", "0.01");
  static std::vector<Function> functions = {
      {"cos", cr::cos, cr::cos_each, PlatformMath::cos, cr::portable_cos, arguments(0), 0},
      {"sin", cr::sin, cr::sin_each, PlatformMath::sin, cr::portable_sin, arguments(1), 1},
      {"exp", cr::exp, cr::exp_each, PlatformMath::exp, cr::portable_exp, arguments(2), 2},
      {"pow(s,0.25)", cr::quarter_power, cr::quarter_power_each, PlatformMath::quarter_power, quarter_power_plain,
       arguments(3), 3},
      {"pow(s,0.1)", cr::tenth_power, cr::tenth_power_each, PlatformMath::tenth_power, tenth_power_plain, arguments(3),
       4},
  };
  const std::vector<cr::Kernels> paths = cr::kernels_of_this_cpu();
  static std::vector<double> out(kCount);
  for (const Function &f : functions) {
    with_minimum(benchmark::RegisterBenchmark((std::string(f.name) + "/platform").c_str(), [&f](benchmark::State &s) {
      for (auto _ : s) {
        for (int i = 0; i < kCount; ++i) out[i] = f.platform(f.arguments[i]);
        benchmark::DoNotOptimize(out.data());
      }
    }));
    with_minimum(benchmark::RegisterBenchmark((std::string(f.name) + "/correct").c_str(), [&f](benchmark::State &s) {
      for (auto _ : s) {
        for (int i = 0; i < kCount; ++i) out[i] = f.correct(f.arguments[i]);
        benchmark::DoNotOptimize(out.data());
      }
    }));
    with_minimum(benchmark::RegisterBenchmark((std::string(f.name) + "/baseline").c_str(), [&f](benchmark::State &s) {
      for (auto _ : s) {
        for (int i = 0; i < kCount; ++i) out[i] = f.baseline(f.arguments[i]);
        benchmark::DoNotOptimize(out.data());
      }
    }));
    for (cr::Kernels k : paths) {
      const std::string name = std::string(f.name) + "/" + cr::name_of(k);
      with_minimum(benchmark::RegisterBenchmark(name.c_str(), [&f, k](benchmark::State &s) {
        for (auto _ : s) {
          f.each(k, f.arguments.data(), out.data(), kCount);
          benchmark::DoNotOptimize(out.data());
        }
      }));
    }
  }
#if defined(TOLVEX_BENCH_SLEEF)
  // SLEEF's u10 functions on the lane paths this CPU runs, same arguments.
  for (const Function &f : functions) {
    for (cr::Kernels k : paths) {
      if (k == cr::Kernels::scalar) continue;
      const int width = k == cr::Kernels::avx512 ? 8 : 4;
      const std::string name = std::string(f.name) + "/sleef-" + cr::name_of(k);
      with_minimum(benchmark::RegisterBenchmark(name.c_str(), [&f, width](benchmark::State &s) {
        for (auto _ : s) {
          sleef_each(static_cast<SleefFunction>(f.sleef), width, f.arguments.data(), out.data(), kCount);
          benchmark::DoNotOptimize(out.data());
        }
      }));
    }
  }
#endif
  TimesReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\n%-12s %10s %10s %10s %10s %10s %10s %12s %12s %10s %10s\n", "ns/element", "platform", "correct",
              "baseline", "array", "4 lanes", "8 lanes", "lanes/platf.", "basel/platf.", "4/SLEEF", "8/SLEEF");
  for (const Function &f : functions) {
    const std::string n = f.name;
    const double platform = reporter.ns(n + "/platform") / kCount;
    const double four = reporter.ns(n + "/avx2") / kCount;
    const double eight = reporter.ns(n + "/avx512") / kCount;
    const double lanes = eight > 0 ? eight : four;  // the path the library runs here
    const double baseline = reporter.ns(n + "/baseline") / kCount;
    // Each lane path against SLEEF's u10 functions on the same instruction set (0: not measured).
    const double sleef_four = reporter.ns(n + "/sleef-avx2") / kCount;
    const double sleef_eight = reporter.ns(n + "/sleef-avx512") / kCount;
    std::printf("%-12s %10.2f %10.2f %10.2f %10.2f %10.2f %10.2f %12.3f %12.3f %10.2f %10.2f\n", f.name, platform,
                reporter.ns(n + "/correct") / kCount, baseline, reporter.ns(n + "/scalar") / kCount, four, eight,
                lanes > 0 ? lanes / platform : 0.0, baseline / platform, sleef_four > 0 ? four / sleef_four : 0.0,
                sleef_eight > 0 ? eight / sleef_eight : 0.0);
  }
  benchmark::Shutdown();
  return 0;
}

// tolvex_math_soak N SEED [THREADS [correct|baseline|platform]]: compares
// each correctly rounded function of the math layer with MPFR on N arguments
// per function (half of the kind the objectives produce, half uniform over
// all bit patterns), and counts how often the accurate paths ran. The array
// kernels are checked on the same arguments, on every path this CPU runs
// (scalar calls, and four lanes with AVX2 and FMA). Prints one line per
// function and exits 1 on any mismatch or undecided case.
//   correct   (the default) the functions as this CPU runs them;
//   baseline  what a CPU without AVX2 and FMA runs: the portable cos, sin
//             and exp and the powers' plain build;
//   platform  the platform's libm instead (how often it is not correctly
//             rounded); exits 0.
#include <atomic>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "math_arguments.h"
#include "math_reference.h"

namespace {

using tolvex::reference::MathFunction;
namespace cr = tolvex::math::correctly_rounded;

enum class Mode { correct, baseline, platform };

struct Counts {
  std::atomic<std::uint64_t> tried{0}, mismatches{0}, accurate{0}, undecided{0}, lanes{0}, lane_mismatches{0};
};

cr::Function function_of(MathFunction f) {
  switch (f) {
    case MathFunction::cos: return cr::Function::cos;
    case MathFunction::sin: return cr::Function::sin;
    case MathFunction::exp: return cr::Function::exp;
    case MathFunction::quarter_power: return cr::Function::quarter_power;
    case MathFunction::tenth_power: return cr::Function::tenth_power;
  }
  return cr::Function::cos;
}

bool is_power(MathFunction f) { return f == MathFunction::quarter_power || f == MathFunction::tenth_power; }

// f(x) as the mode computes it, and the path that decided it (the powers'
// plain build, the portable cos, sin and exp; special for the platform).
double computed(MathFunction f, double x, Mode mode, cr::Path *path) {
  *path = cr::Path::special;
  if (mode == Mode::platform) return tolvex::reference::evaluate_platform(f, x);
  double baseline = 0;
  *path = is_power(f) ? cr::power_path(function_of(f), cr::Build::plain, x, &baseline)
                      : cr::portable_path(function_of(f), x, &baseline);
  return mode == Mode::baseline ? baseline : tolvex::reference::evaluate(f, x);
}

void soak(MathFunction f, std::uint64_t begin, std::uint64_t end, std::uint64_t seed, Mode mode, Counts &counts) {
  tolvex::reference::MathReference reference;
  // Each block of 2^20 arguments has its own stream, so the result does not
  // depend on how the range is split between threads.
  constexpr std::uint64_t kBlock = 1 << 20;
  std::vector<cr::Kernels> kernels;
  if (mode != Mode::platform) {
    kernels = cr::kernels_of_this_cpu();
  }
  std::vector<double> x(kBlock), expected(kBlock), lanes(kBlock);
  std::uint64_t tried = 0, mismatches = 0, accurate = 0, undecided = 0, lanes_checked = 0, lane_mismatches = 0;
  for (std::uint64_t block = begin; block < end; ++block) {
    tolvex::SplitMix64 rng{tolvex::splitmix64_mix(seed ^ (block * 0x9E3779B97F4A7C15ULL) ^ static_cast<std::uint64_t>(f))};
    for (std::uint64_t i = 0; i < kBlock; ++i) {
      x[i] = tolvex::reference::argument(f, rng, i);
      expected[i] = reference(f, x[i]);
      cr::Path path;
      const double got = computed(f, x[i], mode, &path);
      ++tried;
      if (!tolvex::reference::same_bits(got, expected[i])) {
        if (mismatches++ < 10 && mode != Mode::platform) {
          std::printf("MISMATCH %s(%a) = %a, MPFR %a\n", tolvex::reference::name_of(f), x[i], got, expected[i]);
        }
      }
      accurate += path == cr::Path::accurate;
      undecided += path == cr::Path::undecided;
    }
    for (cr::Kernels k : kernels) {
      tolvex::reference::evaluate_each(k, f, x.data(), lanes.data(), static_cast<int>(kBlock));
      for (std::uint64_t i = 0; i < kBlock; ++i) {
        ++lanes_checked;
        if (!tolvex::reference::same_bits(lanes[i], expected[i]) && lane_mismatches++ < 10) {
          std::printf("MISMATCH %s_each(%a) = %a on the %s path, MPFR %a\n", tolvex::reference::name_of(f), x[i],
                      lanes[i], cr::name_of(k), expected[i]);
        }
      }
    }
  }
  counts.tried += tried;
  counts.mismatches += mismatches;
  counts.accurate += accurate;
  counts.undecided += undecided;
  counts.lanes += lanes_checked;
  counts.lane_mismatches += lane_mismatches;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: tolvex_math_soak N SEED [THREADS [correct|baseline|platform]]\n");
    return 2;
  }
  const std::uint64_t n = std::strtoull(argv[1], nullptr, 10);
  const std::uint64_t seed = std::strtoull(argv[2], nullptr, 10);
  unsigned threads = argc > 3 ? static_cast<unsigned>(std::atoi(argv[3])) : std::thread::hardware_concurrency();
  if (threads == 0) threads = 1;
  const std::string mode_name = argc > 4 ? argv[4] : "correct";
  Mode mode = Mode::correct;
  if (mode_name == "baseline") {
    mode = Mode::baseline;
  } else if (mode_name == "platform") {
    mode = Mode::platform;
  } else if (mode_name != "correct") {
    std::fprintf(stderr, "tolvex_math_soak: the mode must be correct, baseline or platform, not '%s'\n", mode_name.c_str());
    return 2;
  }
  std::string kernel_names;
  for (cr::Kernels k : cr::kernels_of_this_cpu()) kernel_names += std::string(kernel_names.empty() ? "" : ", ") + cr::name_of(k);
  std::printf("mode %s; cos, sin and exp are %s on this CPU; kernels: %s\n", mode_name.c_str(),
              cr::uses_llvm_functions() ? "LLVM's" : "the portable ones", kernel_names.c_str());
  const std::uint64_t blocks = (n + (1 << 20) - 1) >> 20;
  int status = 0;
  for (MathFunction f : tolvex::reference::kMathFunctions) {
    Counts counts;
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < threads; ++t) {
      std::uint64_t begin = blocks * t / threads, end = blocks * (t + 1) / threads;
      pool.emplace_back(soak, f, begin, end, seed, mode, std::ref(counts));
    }
    for (std::thread &t : pool) t.join();
    std::printf("%-7s tried %" PRIu64 "  mismatches %" PRIu64 "  accurate path %" PRIu64 "  undecided %" PRIu64
                "  kernel results %" PRIu64 "  kernel mismatches %" PRIu64 "\n",
                tolvex::reference::name_of(f), counts.tried.load(), counts.mismatches.load(), counts.accurate.load(),
                counts.undecided.load(), counts.lanes.load(), counts.lane_mismatches.load());
    std::fflush(stdout);
    if (mode != Mode::platform &&
        (counts.mismatches != 0 || counts.undecided != 0 || counts.lane_mismatches != 0)) {
      status = 1;
    }
  }
  return status;
}

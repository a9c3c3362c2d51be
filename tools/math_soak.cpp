// tolvex_math_soak N SEED [THREADS [platform]]: compares each correctly
// rounded function of the math layer with MPFR on N arguments per function
// (half of the kind the objectives produce, half uniform over all bit
// patterns), and counts how often the powers' accurate paths ran. Prints one
// line per function and exits 1 on any mismatch. With "platform" it measures
// the platform's libm instead (how often it is not correctly rounded) and
// exits 0.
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

struct Counts {
  std::atomic<std::uint64_t> tried{0}, mismatches{0}, accurate{0}, undecided{0};
};

void soak(MathFunction f, std::uint64_t begin, std::uint64_t end, std::uint64_t seed, bool platform, Counts &counts) {
  tolvex::reference::MathReference reference;
  // Each block of 2^20 arguments has its own stream, so the result does not
  // depend on how the range is split between threads.
  constexpr std::uint64_t kBlock = 1 << 20;
  std::uint64_t tried = 0, mismatches = 0, accurate = 0, undecided = 0;
  const bool power = f == MathFunction::quarter_power || f == MathFunction::tenth_power;
  const cr::Function which = f == MathFunction::quarter_power ? cr::Function::quarter_power : cr::Function::tenth_power;
  for (std::uint64_t block = begin; block < end; ++block) {
    tolvex::SplitMix64 rng{tolvex::splitmix64_mix(seed ^ (block * 0x9E3779B97F4A7C15ULL) ^ static_cast<std::uint64_t>(f))};
    for (std::uint64_t i = 0; i < kBlock; ++i) {
      const double x = tolvex::reference::argument(f, rng, i);
      const double expected = reference(f, x);
      const double got = platform ? tolvex::reference::evaluate_platform(f, x) : tolvex::reference::evaluate(f, x);
      ++tried;
      if (!tolvex::reference::same_bits(got, expected)) {
        if (mismatches++ < 10 && !platform) std::printf("MISMATCH %s(%a) = %a, MPFR %a\n", tolvex::reference::name_of(f), x, got, expected);
      }
      if (power && !platform) {
        cr::Path path = cr::power_path(which, cr::Build::plain, x, nullptr);
        accurate += path == cr::Path::accurate;
        undecided += path == cr::Path::undecided;
      }
    }
  }
  counts.tried += tried;
  counts.mismatches += mismatches;
  counts.accurate += accurate;
  counts.undecided += undecided;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: tolvex_math_soak N SEED [THREADS [platform]]\n");
    return 2;
  }
  const std::uint64_t n = std::strtoull(argv[1], nullptr, 10);
  const std::uint64_t seed = std::strtoull(argv[2], nullptr, 10);
  unsigned threads = argc > 3 ? static_cast<unsigned>(std::atoi(argv[3])) : std::thread::hardware_concurrency();
  if (threads == 0) threads = 1;
  const bool platform = argc > 4 && std::string(argv[4]) == "platform";
  const std::uint64_t blocks = (n + (1 << 20) - 1) >> 20;
  int status = 0;
  for (MathFunction f : tolvex::reference::kMathFunctions) {
    Counts counts;
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < threads; ++t) {
      std::uint64_t begin = blocks * t / threads, end = blocks * (t + 1) / threads;
      pool.emplace_back(soak, f, begin, end, seed, platform, std::ref(counts));
    }
    for (std::thread &t : pool) t.join();
    std::printf("%-7s tried %" PRIu64 "  mismatches %" PRIu64 "  accurate path %" PRIu64 "  undecided %" PRIu64 "\n",
                tolvex::reference::name_of(f), counts.tried.load(), counts.mismatches.load(), counts.accurate.load(),
                counts.undecided.load());
    std::fflush(stdout);
    if (!platform && (counts.mismatches != 0 || counts.undecided != 0)) status = 1;
  }
  return status;
}

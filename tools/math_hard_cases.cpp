// The hard-case search of the math layer.
//
//   tolvex_math_hard_cases search N SEED
//     prints "pow025 X accurate" / "pow01 X accurate" for arguments whose fast path's rounding
//     test fails (the accurate path decides them): N random arguments per
//     power, and for s^(1/4) also the structured family s = (1 + k 2^-51)
//     2^(4j), whose roots lie within 2^-100 of a midpoint.
//   tolvex_math_hard_cases dump N SEED
//     prints "FUNCTION X RESULT" with the platform libm's result for N
//     arguments per function; run it under two settings of GLIBC_TUNABLES
//     and keep the arguments whose results differ.
// Every printed argument is a C99 hexadecimal float.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "math_arguments.h"
#include "math_reference.h"

namespace {

using tolvex::reference::MathFunction;
namespace cr = tolvex::math::correctly_rounded;

bool needs_accurate_path(cr::Function f, double x) {
  for (cr::Build b : {cr::Build::plain, cr::Build::fma}) {
    if (b == cr::Build::fma && !cr::cpu_has_fma()) continue;
    if (cr::power_path(f, b, x, nullptr) == cr::Path::accurate) return true;
  }
  return false;
}

int search(std::uint64_t n, std::uint64_t seed) {
  for (MathFunction f : {MathFunction::quarter_power, MathFunction::tenth_power}) {
    const cr::Function which = f == MathFunction::quarter_power ? cr::Function::quarter_power : cr::Function::tenth_power;
    tolvex::SplitMix64 rng{seed ^ static_cast<std::uint64_t>(f)};
    for (std::uint64_t i = 0; i < n; ++i) {
      double x = tolvex::reference::argument(f, rng, i);
      if (needs_accurate_path(which, x)) std::printf("%s %a accurate\n", tolvex::reference::name_of(f), x);
    }
  }
  for (int j = -60; j <= 60; j += 15) {
    for (int k = -8; k <= 8; ++k) {
      double x = std::ldexp(1.0 + k * 0x1p-51, 4 * j);
      if (needs_accurate_path(cr::Function::quarter_power, x)) std::printf("pow025 %a accurate\n", x);
    }
  }
  return std::ferror(stdout) != 0 ? 1 : 0;
}

int dump(std::uint64_t n, std::uint64_t seed) {
  for (MathFunction f : tolvex::reference::kMathFunctions) {
    tolvex::SplitMix64 rng{seed ^ static_cast<std::uint64_t>(f)};
    for (std::uint64_t i = 0; i < n; ++i) {
      // The objectives' kind only: that is where the two code paths matter.
      double x = tolvex::reference::objective_argument(f, rng);
      std::printf("%s %a %a\n", tolvex::reference::name_of(f), x, tolvex::reference::evaluate_platform(f, x));
    }
  }
  return std::ferror(stdout) != 0 ? 1 : 0;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 4 || (std::strcmp(argv[1], "search") != 0 && std::strcmp(argv[1], "dump") != 0)) {
    std::fprintf(stderr, "usage: tolvex_math_hard_cases search|dump N SEED\n");
    return 2;
  }
  const std::uint64_t n = std::strtoull(argv[2], nullptr, 10);
  const std::uint64_t seed = std::strtoull(argv[3], nullptr, 10);
  return std::strcmp(argv[1], "search") == 0 ? search(n, seed) : dump(n, seed);
}

// Arguments for checking the math layer: half of them of the kind the
// objectives produce, half uniform over the bit patterns of all doubles.
#ifndef TOLVEX_COMMON_MATH_ARGUMENTS_H
#define TOLVEX_COMMON_MATH_ARGUMENTS_H

#include <cstdint>
#include <cstring>

#include "math_reference.h"
#include "splitmix64.h"

namespace tolvex::reference {

inline double from_bits(std::uint64_t b) {
  double v;
  std::memcpy(&v, &b, sizeof v);
  return v;
}

// What the objectives pass: cos of (x - o) 2 pi, (x - o) / sqrt(i) and the
// Bohachevsky pairs' 3 pi a, 4 pi b (|argument| up to about 1500), sin of
// 50 s^0.1 (up to about 175), exp of Ackley's -0.2 sqrt(mean square) and
// mean cosine, and the powers of s = a^2 + b^2 with |a|, |b| up to 200.
inline double objective_argument(MathFunction f, tolvex::SplitMix64 &rng) {
  const double u = rng.unit();
  const bool wide = (rng.next() & 3) == 0;  // a quarter over many magnitudes
  switch (f) {
    case MathFunction::cos:
    case MathFunction::sin:
      return wide ? (u - 0.5) * __builtin_exp2(40.0 * rng.unit() - 20.0) : (u - 0.5) * 3000.0;
    case MathFunction::exp: return wide ? (u - 0.5) * 1480.0 : -20.0 * u + (rng.unit() - 0.5) * 2.0;
    case MathFunction::quarter_power:
    case MathFunction::tenth_power: {
      const double a = (u - 0.5) * 400.0, b = (rng.unit() - 0.5) * 400.0;
      return wide ? __builtin_exp2(200.0 * rng.unit() - 100.0) : a * a + b * b;
    }
  }
  return 0;
}

inline double any_double(tolvex::SplitMix64 &rng) { return from_bits(rng.next()); }

// Argument i of a seeded stream: even i of the objectives' kind, odd i any bits.
inline double argument(MathFunction f, tolvex::SplitMix64 &rng, std::uint64_t i) {
  return i % 2 == 0 ? objective_argument(f, rng) : any_double(rng);
}

}  // namespace tolvex::reference

#endif  // TOLVEX_COMMON_MATH_ARGUMENTS_H

// The five functions on four lanes, for the code built with -mavx2 -mfma
// (the array kernels and the objectives' vector loops): the fast paths of
// fast_paths.h instantiated for Lanes, restricted to their domains, and the
// lanes they leave undecided recomputed by the scalar correctly rounded
// functions. Every lane gives the scalar function's bits.
#ifndef TOLVEX_MATH_LANE_FUNCTIONS_H
#define TOLVEX_MATH_LANE_FUNCTIONS_H

#include "fast_paths.h"
#include "lanes.h"
#include "extended.h"
#include "math_calls.h"

namespace tolvex::math {

// The lane forms of the table reads, after the scalar ones in fast_paths.h.

[[gnu::always_inline]] inline ExpStep<Lanes> exp_step(Lanes big) {
  // The low bits of big hold k in two's complement; i = floor(k / 128) is
  // formed on k + 2^40 with logical shifts (AVX2 has no 64-bit arithmetic
  // shift), and 2^i from its biased exponent.
  const LaneBits k = bits(big) - bits(Lanes(kRoundingShift));
  const FourColumns t = rows_of_two(&kExp2Steps[0].hi, k & lane_bits(127));
  const LaneBits i_biased = ((k + lane_bits(std::uint64_t{1} << 40)) >> 7) + lane_bits(1023 - (std::uint64_t{1} << 33));
  return {t.c0, t.c1, from_bits(i_biased << 52)};
}

// Row j = k mod 256 of the table, and the sign bit that negates the result
// when k mod 512 >= 256 (sin(x + pi) = -sin x).
[[gnu::always_inline]] inline SineStep<Lanes> sine_step(Lanes big, int quarter_turns) {
  const LaneBits k = bits(big) + lane_bits(static_cast<std::uint64_t>(128 * quarter_turns));
  const FourColumns t = rows_of_four(&kSineCosineSteps[0].s_hi, k & lane_bits(255));
  return {t.c0, t.c1, t.c2, t.c3, from_bits((k & lane_bits(256)) << 55)};
}

// The logarithm's reduction of a positive normal s from its bits: the same
// values as the scalar reduction (powers.cpp) for such an s.
[[gnu::always_inline]] inline LogReduced<Lanes> log_reduced(Lanes s) {
  const LaneBits b = bits(s);
  const LaneBits fraction = b & lane_bits((std::uint64_t{1} << 52) - 1);
  // The biased exponent as a double: placed in the fraction of 2^52.
  const Lanes biased = from_bits((b >> 52) | bits(Lanes(0x1p52))) - 0x1p52;
  const Lanes m = from_bits(fraction | lane_bits(std::uint64_t{1023} << 52));
  const FourColumns bucket = rows_of_four(&kLogBuckets[0].r, fraction >> 44);
  const Lanes head = from_bits(bits(m) & lane_bits(~((std::uint64_t{1} << 21) - 1)));
  return {biased - 1023.0, bucket.c0, bucket.c1, bucket.c2, bucket.c3, head * bucket.c0 - 1.0, m - head};
}

[[gnu::always_inline]] inline Lanes within(Lanes lower, Lanes x, Lanes upper) { return both(less(lower, x), less(x, upper)); }

// The fast paths on their domains: outside them a lane is undecided.
[[gnu::always_inline]] inline Decided<Lanes> cos_decided(Lanes v) {
  Decided<Lanes> d = sine_fast<true>(v, 1);
  d.decided = both(d.decided, within(0x1p-500, magnitude(v), 0x1p20));
  return d;
}

[[gnu::always_inline]] inline Decided<Lanes> sin_decided(Lanes v) {
  Decided<Lanes> d = sine_fast<true>(v, 0);
  d.decided = both(d.decided, within(0x1p-500, magnitude(v), 0x1p20));
  return d;
}

[[gnu::always_inline]] inline Decided<Lanes> exp_decided(Lanes v) {
  Decided<Lanes> d = exp_fast<true>(v);
  d.decided = both(d.decided, less(magnitude(v), 74.0));
  return d;
}

[[gnu::always_inline]] inline Decided<Lanes> quarter_power_decided(Lanes v) {
  Decided<Lanes> d = quarter_power_fast<true>(v);
  d.decided = both(d.decided, within(0x1p-960, v, 0x1p960));
  return d;
}

[[gnu::always_inline]] inline Decided<Lanes> tenth_power_decided(Lanes v) {
  const Scaled<Lanes> t = tenth_power_approximation<true>(log_reduced(v));
  const RoundingTest<Lanes> test = scaled_rounding_test(t);
  return {test.low_end * t.scale, both(equal(test.low_end, test.high_end), within(0x1p-1000, v, 0x1p1000))};
}

// All four lanes of f(v): the decided ones, and the others (about one in
// 300 for cos and sin, fewer for the rest) from the scalar function.
template <Decided<Lanes> (*Fast)(Lanes), double (*Scalar)(double)>
[[gnu::always_inline]] inline Lanes all_lanes(Lanes v) {
  const Decided<Lanes> d = Fast(v);
  const int decided = mask_bits(d.decided);
  if (__builtin_expect(decided == 15, 1)) return d.value;
  alignas(32) double in[4];
  alignas(32) double out[4];
  _mm256_store_pd(in, v.v);
  _mm256_store_pd(out, d.value.v);
  for (int lane = 0; lane < 4; ++lane) {
    if ((decided & (1 << lane)) == 0) out[lane] = Scalar(in[lane]);
  }
  return _mm256_load_pd(out);
}

[[gnu::always_inline]] inline Lanes cos_lanes(Lanes v) { return all_lanes<cos_decided, correctly_rounded::cos>(v); }
[[gnu::always_inline]] inline Lanes sin_lanes(Lanes v) { return all_lanes<sin_decided, correctly_rounded::sin>(v); }
[[gnu::always_inline]] inline Lanes quarter_power_lanes(Lanes v) {
  return all_lanes<quarter_power_decided, correctly_rounded::quarter_power>(v);
}
[[gnu::always_inline]] inline Lanes tenth_power_lanes(Lanes v) {
  return all_lanes<tenth_power_decided, correctly_rounded::tenth_power>(v);
}

// z / r divided in extended precision and rounded to double, for r >= 1.
// The double quotient q = RN(z / r) is that result unless the exact quotient
// Q lies within 2^-12 ulp(q) of a midpoint between doubles: the rounding to
// 64 bits moves Q by at most that much, so otherwise it stays on q's side of
// every midpoint. Q - q = rem / r with rem = z - q r exact (one fused
// multiply-add), so the test is |rem| < r ulp(q) (1/2 - 2^-11), twice the
// margin needed. Lanes that fail it (about one in 1000), whose q is a power
// of two (the spacing below it halves) or outside [2^-900, 2^1000], are
// divided on the x87 unit.
[[gnu::always_inline]] inline Lanes extended_quotient_lanes(Lanes z, Lanes r) {
  const Lanes q = z / r;
  const Lanes remainder = fused_multiply_add(-q, r, z);
  const Lanes unit = from_bits(bits(q) & lane_bits(0x7FF0000000000000ULL)) * 0x1p-52;
  Lanes safe = less(magnitude(remainder), (r * unit) * (0.5 - 0x1p-11));
  safe = both(safe, within(0x1p-900, magnitude(q), 0x1p1000));
  safe = but_not(safe, is_zero(bits(q) & lane_bits((std::uint64_t{1} << 52) - 1)));
  const int decided = mask_bits(safe);
  if (__builtin_expect(decided == 15, 1)) return q;
  alignas(32) double zs[4];
  alignas(32) double rs[4];
  alignas(32) double out[4];
  _mm256_store_pd(zs, z.v);
  _mm256_store_pd(rs, r.v);
  _mm256_store_pd(out, q.v);
  for (int lane = 0; lane < 4; ++lane) {
    if ((decided & (1 << lane)) == 0) {
      out[lane] = extended_quotient(zs[lane], rs[lane]);
    }
  }
  return _mm256_load_pd(out);
}

}  // namespace tolvex::math

#endif  // TOLVEX_MATH_LANE_FUNCTIONS_H

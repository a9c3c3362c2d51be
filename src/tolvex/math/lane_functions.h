// The five functions on lanes, for the code built for a vector instruction
// set (the array kernels and the objectives' vector loops): the fast paths of
// fast_paths.h instantiated for a lane type L (Lanes, four doubles with AVX2
// and FMA, or EightLanes with AVX-512), restricted to their domains, and the
// lanes they leave undecided recomputed by the scalar correctly rounded
// functions. Every lane gives the scalar function's bits.
#ifndef TOLVEX_MATH_LANE_FUNCTIONS_H
#define TOLVEX_MATH_LANE_FUNCTIONS_H

#include "fast_paths.h"
#include "lanes.h"
#if defined(__AVX512F__)
#include "eight_lanes.h"
#endif
#include "extended.h"
#include "math_calls.h"

namespace tolvex::math {

// (The second parameter keeps these templates away from double, whose forms
// are the scalar ones.)
#define TOLVEX_LANE_TEMPLATE template <typename L, typename = typename L::Bits>

// The lane forms of the table reads, after the scalar ones in fast_paths.h.

// 2^floor(k / 128) for k in two's complement in the low bits of k's lanes:
// the floor is formed on k + 2^40 with logical shifts (AVX2 has no 64-bit
// arithmetic shift), and the power from its biased exponent.
TOLVEX_LANE_TEMPLATE
[[gnu::always_inline]] inline L exp_scale(typename L::Bits k) {
  const typename L::Bits i_biased =
      ((k + lane_bits<L>(std::uint64_t{1} << 40)) >> 7) + lane_bits<L>(1023 - (std::uint64_t{1} << 33));
  return from_bits(i_biased << 52);
}

TOLVEX_LANE_TEMPLATE
[[gnu::always_inline]] inline ExpStep<L> exp_step(L big) {
  // The low bits of big hold k.
  const typename L::Bits k = bits(big) - bits(L(kRoundingShift));
  const Columns<L> t = rows_of_two(&kExp2Steps[0].hi, k & lane_bits<L>(127));
  return {t.c0, t.c1, exp_scale<L>(k)};
}

#if defined(__AVX512F__)
// On eight lanes 2^(j/128), j = 16 a + b, is formed in registers, without a
// table read per lane: 2^(a/8) and 2^(b/128) are entries 16a and b of the
// same table, held in four vector registers and picked by a permutation
// each, and their product is taken as the double-double p + (e + (h1 l2 +
// l1 h2)), with p + e = h1 h2 exact (one fused multiply-add). Its relative
// error is below 2^-103 (the entries' 2^-106 each, the dropped l1 l2 and
// the roundings of the cross terms, each below 2^-105): far below the
// 2^-68.7 that fast_exp's bound allows, so the bound and the rounding test
// stand. Its low part is below 2^-51 of the high one, as the terms after it
// require. (permutexvar reads the low 3 bits of each index, permutex2var
// the low 4: k needs no masking.)
struct ExpStepColumns {
  alignas(64) double eighth_hi[8];  // 2^(a/8), a = 0..7: entries 16a
  alignas(64) double eighth_lo[8];
  alignas(64) double step_hi[16];  // 2^(b/128), b = 0..15: entries b
  alignas(64) double step_lo[16];
};
inline constexpr ExpStepColumns kExpStepColumns = [] {
  ExpStepColumns c{};
  for (int a = 0; a < 8; ++a) c.eighth_hi[a] = kExp2Steps[16 * a].hi, c.eighth_lo[a] = kExp2Steps[16 * a].lo;
  for (int b = 0; b < 16; ++b) c.step_hi[b] = kExp2Steps[b].hi, c.step_lo[b] = kExp2Steps[b].lo;
  return c;
}();

[[gnu::always_inline]] inline ExpStep<EightLanes> exp_step(EightLanes big) {
  const EightLaneBits k = bits(big) - bits(EightLanes(kRoundingShift));
  const ExpStepColumns &c = kExpStepColumns;
  const __m512i a = _mm512_srli_epi64(k.v, 4);
  const EightLanes h1 = _mm512_permutexvar_pd(a, _mm512_load_pd(c.eighth_hi));
  const EightLanes l1 = _mm512_permutexvar_pd(a, _mm512_load_pd(c.eighth_lo));
  const EightLanes h2 = _mm512_permutex2var_pd(_mm512_load_pd(c.step_hi), k.v, _mm512_load_pd(c.step_hi + 8));
  const EightLanes l2 = _mm512_permutex2var_pd(_mm512_load_pd(c.step_lo), k.v, _mm512_load_pd(c.step_lo + 8));
  const EightLanes p = h1 * h2;
  const EightLanes e = fused_multiply_add(h1, h2, -p);
  return {p, e + (h1 * l2 + l1 * h2), exp_scale<EightLanes>(k)};
}
#endif

// Row j = k mod 256 of the table, and the sign bit that negates the result
// when k mod 512 >= 256 (sin(x + pi) = -sin x).
TOLVEX_LANE_TEMPLATE
[[gnu::always_inline]] inline SineStep<L> sine_step(L big, int quarter_turns) {
  const typename L::Bits k = bits(big) + lane_bits<L>(static_cast<std::uint64_t>(128 * quarter_turns));
  const Columns<L> t = rows_of_four(&kSineCosineSteps[0].s_hi, k & lane_bits<L>(255));
  return {t.c0, t.c1, t.c2, t.c3, from_bits((k & lane_bits<L>(256)) << 55)};
}

// The logarithm's reduction of a positive normal s from its bits: the same
// values as the scalar reduction (powers.cpp) for such an s.
TOLVEX_LANE_TEMPLATE
[[gnu::always_inline]] inline LogReduced<L> log_reduced(L s) {
  const typename L::Bits b = bits(s);
  const typename L::Bits fraction = b & lane_bits<L>((std::uint64_t{1} << 52) - 1);
  // The biased exponent as a double: placed in the fraction of 2^52.
  const L biased = from_bits((b >> 52) | bits(L(0x1p52))) - 0x1p52;
  const L m = from_bits(fraction | lane_bits<L>(std::uint64_t{1023} << 52));
  const Columns<L> bucket = rows_of_four(&kLogBuckets[0].r, fraction >> 44);
  const L head = from_bits(bits(m) & lane_bits<L>(~((std::uint64_t{1} << 21) - 1)));
  return {biased - 1023.0, bucket.c0, bucket.c1, bucket.c2, bucket.c3, head * bucket.c0 - 1.0, m - head};
}

TOLVEX_LANE_TEMPLATE
[[gnu::always_inline]] inline typename L::Mask within(double lower, L x, double upper) {
  return both(less(L(lower), x), less(x, L(upper)));
}

// The fast paths on their domains: outside them a lane is undecided.
TOLVEX_LANE_TEMPLATE
[[gnu::always_inline]] inline Decided<L> cos_decided(L v) {
  Decided<L> d = sine_fast<true>(v, 1);
  d.decided = both(d.decided, within(0x1p-500, magnitude(v), 0x1p20));
  return d;
}

TOLVEX_LANE_TEMPLATE
[[gnu::always_inline]] inline Decided<L> sin_decided(L v) {
  Decided<L> d = sine_fast<true>(v, 0);
  d.decided = both(d.decided, within(0x1p-500, magnitude(v), 0x1p20));
  return d;
}

TOLVEX_LANE_TEMPLATE
[[gnu::always_inline]] inline Decided<L> exp_decided(L v) {
  Decided<L> d = exp_fast<true>(v);
  d.decided = both(d.decided, less(magnitude(v), L(74.0)));
  return d;
}

TOLVEX_LANE_TEMPLATE
[[gnu::always_inline]] inline Decided<L> quarter_power_decided(L v) {
  Decided<L> d = quarter_power_fast<true>(v);
  d.decided = both(d.decided, within(0x1p-960, v, 0x1p960));
  return d;
}

TOLVEX_LANE_TEMPLATE
[[gnu::always_inline]] inline Decided<L> tenth_power_decided(L v) {
  const Scaled<L> t = tenth_power_approximation<true>(log_reduced(v));
  const RoundingTest<L> test = scaled_rounding_test(t);
  return {test.low_end * t.scale, both(equal(test.low_end, test.high_end), within(0x1p-1000, v, 0x1p1000))};
}

// Every lane of f(v): the decided ones, and the others (about one in 300
// for cos and sin, fewer for the rest) from the scalar function.
template <typename L, Decided<L> (*Fast)(L), double (*Scalar)(double)>
[[gnu::always_inline]] inline L all_lanes(L v) {
  const Decided<L> d = Fast(v);
  const int decided = mask_bits(d.decided);
  if (__builtin_expect(decided == L::kAllLanes, 1)) return d.value;
  double in[L::kCount];
  double out[L::kCount];
  store(in, v);
  store(out, d.value);
  for (int lane = 0; lane < L::kCount; ++lane) {
    if ((decided & (1 << lane)) == 0) out[lane] = Scalar(in[lane]);
  }
  return load<L>(out);
}

TOLVEX_LANE_TEMPLATE
[[gnu::always_inline]] inline L cos_lanes(L v) { return all_lanes<L, cos_decided<L>, correctly_rounded::cos>(v); }
TOLVEX_LANE_TEMPLATE
[[gnu::always_inline]] inline L sin_lanes(L v) { return all_lanes<L, sin_decided<L>, correctly_rounded::sin>(v); }
TOLVEX_LANE_TEMPLATE
[[gnu::always_inline]] inline L exp_lanes(L v) { return all_lanes<L, exp_decided<L>, correctly_rounded::exp>(v); }
TOLVEX_LANE_TEMPLATE
[[gnu::always_inline]] inline L quarter_power_lanes(L v) {
  return all_lanes<L, quarter_power_decided<L>, correctly_rounded::quarter_power>(v);
}
TOLVEX_LANE_TEMPLATE
[[gnu::always_inline]] inline L tenth_power_lanes(L v) {
  return all_lanes<L, tenth_power_decided<L>, correctly_rounded::tenth_power>(v);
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
TOLVEX_LANE_TEMPLATE
[[gnu::always_inline]] inline L extended_quotient_lanes(L z, L r) {
  const L q = z / r;
  const L remainder = fused_multiply_add(-q, r, z);
  const L unit = from_bits(bits(q) & lane_bits<L>(0x7FF0000000000000ULL)) * 0x1p-52;
  typename L::Mask safe = less(magnitude(remainder), (r * unit) * (0.5 - 0x1p-11));
  safe = both(safe, within(0x1p-900, magnitude(q), 0x1p1000));
  safe = but_not(safe, is_zero(bits(q) & lane_bits<L>((std::uint64_t{1} << 52) - 1)));
  const int decided = mask_bits(safe);
  if (__builtin_expect(decided == L::kAllLanes, 1)) return q;
  double zs[L::kCount];
  double rs[L::kCount];
  double out[L::kCount];
  store(zs, z);
  store(rs, r);
  store(out, q);
  for (int lane = 0; lane < L::kCount; ++lane) {
    if ((decided & (1 << lane)) == 0) out[lane] = extended_quotient(zs[lane], rs[lane]);
  }
  return load<L>(out);
}

#undef TOLVEX_LANE_TEMPLATE

}  // namespace tolvex::math

#endif  // TOLVEX_MATH_LANE_FUNCTIONS_H

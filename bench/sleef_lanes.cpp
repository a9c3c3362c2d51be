// SLEEF's vector functions of 1-ulp accuracy (u10; not correctly rounded)
// over an array, on four lanes (AVX2) and eight (AVX-512F): the yardstick
// for the correctly rounded lanes. Built with -mavx512f -mavx2 -mfma; each
// width runs only where the CPU has it (bench_math.cpp decides).
#include "sleef_lanes.h"

#include <immintrin.h>
#include <sleef.h>

namespace {

// One width's vector type and SLEEF's functions on it.
struct Four {
  using Vector = __m256d;
  static constexpr int kWidth = 4;
  static Vector load(const double *p) { return _mm256_loadu_pd(p); }
  static void store(double *p, Vector v) { _mm256_storeu_pd(p, v); }
  static Vector broadcast(double x) { return _mm256_set1_pd(x); }
  static constexpr auto cos = Sleef_cosd4_u10avx2, sin = Sleef_sind4_u10avx2, exp = Sleef_expd4_u10avx2;
  static constexpr auto pow = Sleef_powd4_u10avx2;
};
struct Eight {
  using Vector = __m512d;
  static constexpr int kWidth = 8;
  static Vector load(const double *p) { return _mm512_loadu_pd(p); }
  static void store(double *p, Vector v) { _mm512_storeu_pd(p, v); }
  static Vector broadcast(double x) { return _mm512_set1_pd(x); }
  static constexpr auto cos = Sleef_cosd8_u10avx512f, sin = Sleef_sind8_u10avx512f, exp = Sleef_expd8_u10avx512f;
  static constexpr auto pow = Sleef_powd8_u10avx512f;
};

template <typename W>
typename W::Vector apply(SleefFunction f, typename W::Vector v) {
  switch (f) {
    case SleefFunction::cos: return W::cos(v);
    case SleefFunction::sin: return W::sin(v);
    case SleefFunction::exp: return W::exp(v);
    case SleefFunction::quarter_power: return W::pow(v, W::broadcast(0.25));
    case SleefFunction::tenth_power: return W::pow(v, W::broadcast(0.1));
  }
  return v;
}

template <typename W>
void over(SleefFunction f, const double *x, double *y, int n) {
  int i = 0;
  for (; i + W::kWidth <= n; i += W::kWidth) W::store(y + i, apply<W>(f, W::load(x + i)));
  alignas(64) double in[W::kWidth] = {}, out[W::kWidth];
  for (int k = 0; i + k < n; ++k) in[k] = x[i + k];
  W::store(out, apply<W>(f, W::load(in)));
  for (int k = 0; i + k < n; ++k) y[i + k] = out[k];
}

}  // namespace

void sleef_each(SleefFunction f, int width, const double *x, double *y, int n) {
  if (width == 4) return over<Four>(f, x, y, n);
  over<Eight>(f, x, y, n);
}

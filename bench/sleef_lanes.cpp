// SLEEF's vector functions of 1-ulp accuracy (u10; not correctly rounded)
// over an array, on four lanes (AVX2) and eight (AVX-512F): the yardstick
// for the correctly rounded lanes. Built with -mavx512f -mavx2 -mfma; each
// width runs only where the CPU has it (bench_math.cpp decides).
#include "sleef_lanes.h"

#include <immintrin.h>
#include <sleef.h>

namespace {

template <int Width, typename Vector, typename Load, typename Store, typename F>
void over(const double *x, double *y, int n, Load load, Store store, F f) {
  int i = 0;
  for (; i + Width <= n; i += Width) store(y + i, f(load(x + i)));
  alignas(64) double in[Width] = {}, out[Width];
  for (int k = 0; i + k < n; ++k) in[k] = x[i + k];
  store(out, f(load(in)));
  for (int k = 0; i + k < n; ++k) y[i + k] = out[k];
}

}  // namespace

void sleef_each(SleefFunction f, int width, const double *x, double *y, int n) {
  if (width == 4) {
    auto load = [](const double *p) { return _mm256_loadu_pd(p); };
    auto store = [](double *p, __m256d v) { _mm256_storeu_pd(p, v); };
    switch (f) {
      case SleefFunction::cos: return over<4, __m256d>(x, y, n, load, store, Sleef_cosd4_u10avx2);
      case SleefFunction::sin: return over<4, __m256d>(x, y, n, load, store, Sleef_sind4_u10avx2);
      case SleefFunction::exp: return over<4, __m256d>(x, y, n, load, store, Sleef_expd4_u10avx2);
      case SleefFunction::quarter_power:
        return over<4, __m256d>(x, y, n, load, store, [](__m256d s) { return Sleef_powd4_u10avx2(s, _mm256_set1_pd(0.25)); });
      case SleefFunction::tenth_power:
        return over<4, __m256d>(x, y, n, load, store, [](__m256d s) { return Sleef_powd4_u10avx2(s, _mm256_set1_pd(0.1)); });
    }
  }
  auto load = [](const double *p) { return _mm512_loadu_pd(p); };
  auto store = [](double *p, __m512d v) { _mm512_storeu_pd(p, v); };
  switch (f) {
    case SleefFunction::cos: return over<8, __m512d>(x, y, n, load, store, Sleef_cosd8_u10avx512f);
    case SleefFunction::sin: return over<8, __m512d>(x, y, n, load, store, Sleef_sind8_u10avx512f);
    case SleefFunction::exp: return over<8, __m512d>(x, y, n, load, store, Sleef_expd8_u10avx512f);
    case SleefFunction::quarter_power:
      return over<8, __m512d>(x, y, n, load, store, [](__m512d s) { return Sleef_powd8_u10avx512f(s, _mm512_set1_pd(0.25)); });
    case SleefFunction::tenth_power:
      return over<8, __m512d>(x, y, n, load, store, [](__m512d s) { return Sleef_powd8_u10avx512f(s, _mm512_set1_pd(0.1)); });
  }
}

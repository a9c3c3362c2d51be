// The array kernels on four lanes: the fast paths of fast_paths.h
// instantiated for Lanes. This file alone is built with -mavx2 -mfma, and its
// code runs only on a CPU that has both (kernels.cpp decides).
//
// A lane whose argument lies outside its fast path's domain, or whose
// rounding test fails, is recomputed by the scalar correctly rounded
// function. Since the fast paths are correctly rounded wherever they decide,
// every lane gives the scalar function's bits.
#include "kernels.h"
#include "lane_functions.h"

namespace tolvex::math {
namespace {

// y[i] = f(x[i]) for i < n, four at a time. fast(v) gives the candidates and
// the lanes it decided, restricted to its domain; the others call scalar.
// The lanes' results are stored only after the scalar calls have read x, so y
// may be x.
template <typename Fast>
[[gnu::always_inline]] inline void each(const double *x, double *y, int n, Fast fast, double (*scalar)(double)) {
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    const Decided<Lanes> d = fast(Lanes(_mm256_loadu_pd(x + i)));
    const int decided = mask_bits(d.decided);
    if (decided == 15) {
      _mm256_storeu_pd(y + i, d.value.v);
      continue;
    }
    alignas(32) double out[4];
    _mm256_store_pd(out, d.value.v);
    for (int lane = 0; lane < 4; ++lane) {
      if ((decided & (1 << lane)) == 0) out[lane] = scalar(x[i + lane]);
    }
    _mm256_storeu_pd(y + i, _mm256_load_pd(out));
  }
  if (i == n) return;
  // The last 2 or 3 arguments, padded with 1 (inside every domain).
  const int rest = n - i;
  if (rest == 1) {  // one scalar call has the shorter latency
    y[i] = scalar(x[i]);
    return;
  }
  const Lanes v = load_first(x + i, rest, 1.0);
  const Decided<Lanes> d = fast(v);
  const int decided = mask_bits(d.decided);
  alignas(32) double in[4];  // y may be x
  alignas(32) double out[4];
  _mm256_store_pd(in, v.v);
  _mm256_store_pd(out, d.value.v);
  for (int lane = 0; lane < rest; ++lane) y[i + lane] = (decided & (1 << lane)) != 0 ? out[lane] : scalar(in[lane]);
}

}  // namespace

namespace avx2 {

void cos_each(const double *x, double *y, int n) { each(x, y, n, cos_decided, correctly_rounded::cos); }
void sin_each(const double *x, double *y, int n) { each(x, y, n, sin_decided, correctly_rounded::sin); }
void exp_each(const double *x, double *y, int n) { each(x, y, n, exp_decided, correctly_rounded::exp); }
void quarter_power_each(const double *s, double *y, int n) {
  each(s, y, n, quarter_power_decided, correctly_rounded::quarter_power);
}
void tenth_power_each(const double *s, double *y, int n) {
  each(s, y, n, tenth_power_decided, correctly_rounded::tenth_power);
}

void extended_quotient_each(const double *z, const double *r, double *y, int n) {
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    _mm256_storeu_pd(y + i, extended_quotient_lanes(_mm256_loadu_pd(z + i), _mm256_loadu_pd(r + i)).v);
  }
  for (; i < n; ++i) y[i] = extended_quotient(z[i], r[i]);
}

}  // namespace avx2
}  // namespace tolvex::math

// The array forms of the correctly rounded math calls, and the choice of
// their path.
#include "kernels.h"

#include <cstdio>
#include <cstdlib>

#include "cpu_features.h"
#include "extended.h"
#include "math_calls.h"

namespace tolvex::math {

namespace correctly_rounded {
namespace {

template <double (*F)(double)>
void scalar_each(const double *x, double *y, int n) {
  for (int i = 0; i < n; ++i) y[i] = F(x[i]);
}

const bool kCpuHasAvx2Fma = cpu_supports_avx2_and_fma();
const bool kCpuHasAvx512 = cpu_supports_avx512();

// A test build of the library can fix the path at compile time, to run the
// whole suite on each path this CPU supports: TOLVEX_MATH_FORCE_PATH_PLAIN
// (scalar kernels, powers without FMA, the portable cos, sin and exp: what a
// CPU without AVX2 and FMA runs, and nothing else, since that build holds no
// AVX or FMA code at all),
// TOLVEX_MATH_FORCE_PATH_FMA (scalar kernels, powers with FMA),
// TOLVEX_MATH_FORCE_PATH_AVX2 (four lanes, even on a CPU with AVX-512) or
// TOLVEX_MATH_FORCE_PATH_AVX512. Exit code 77 tells CTest that the forced
// path cannot run on this CPU.
#if defined(TOLVEX_MATH_FORCE_PATH_AVX512) || defined(TOLVEX_MATH_FORCE_PATH_AVX2) || \
    defined(TOLVEX_MATH_FORCE_PATH_FMA)
[[noreturn]] void unsupported(const char *path) {
  std::fprintf(stderr, "tolvex (test build): the forced %s path is not supported by this CPU\n", path);
  std::_Exit(77);
}
#endif

Kernels choose() {
#if defined(TOLVEX_MATH_FORCE_PATH_AVX512)
  if (!kCpuHasAvx512) unsupported("avx512");
  return Kernels::avx512;
#elif defined(TOLVEX_MATH_FORCE_PATH_AVX2)
  if (!kCpuHasAvx2Fma) unsupported("avx2");
  return Kernels::avx2;
#elif defined(TOLVEX_MATH_FORCE_PATH_FMA)
  if (!cpu_supports_fma()) unsupported("fma");
  return Kernels::scalar;
#elif defined(TOLVEX_MATH_BASELINE_ONLY)
  return Kernels::scalar;
#else
  if (kCpuHasAvx512) return Kernels::avx512;
  return kCpuHasAvx2Fma ? Kernels::avx2 : Kernels::scalar;
#endif
}

const Kernels kKernels = choose();

}  // namespace

Kernels kernels_in_use() { return kKernels; }
bool cpu_has_avx2_fma() { return kCpuHasAvx2Fma; }
bool cpu_has_avx512() { return kCpuHasAvx512; }
const char *name_of(Kernels k) { return k == Kernels::avx512 ? "avx512" : k == Kernels::avx2 ? "avx2" : "scalar"; }
std::vector<Kernels> kernels_of_this_cpu() {
  std::vector<Kernels> k = {Kernels::scalar};
  if (kCpuHasAvx2Fma) k.push_back(Kernels::avx2);
  if (kCpuHasAvx512) k.push_back(Kernels::avx512);
  return k;
}

#if defined(TOLVEX_MATH_BASELINE_ONLY)
// This build holds no vector code: every call is scalar.
#define TOLVEX_LANES(kernel, scalar, ...) ((void)k, scalar(__VA_ARGS__))
#else
#define TOLVEX_LANES(kernel, scalar, ...)                                                  \
  (k == Kernels::avx512 ? avx512::kernel(__VA_ARGS__)                                      \
                        : k == Kernels::avx2 ? avx2::kernel(__VA_ARGS__) : scalar(__VA_ARGS__))
#endif

static void extended_quotients(const double *z, const double *r, double *y, int n) {
  for (int i = 0; i < n; ++i) y[i] = extended_quotient(z[i], r[i]);
}

void cos_each(Kernels k, const double *x, double *y, int n) { TOLVEX_LANES(cos_each, scalar_each<cos>, x, y, n); }
void sin_each(Kernels k, const double *x, double *y, int n) { TOLVEX_LANES(sin_each, scalar_each<sin>, x, y, n); }
void exp_each(Kernels k, const double *x, double *y, int n) { TOLVEX_LANES(exp_each, scalar_each<exp>, x, y, n); }
void quarter_power_each(Kernels k, const double *s, double *y, int n) {
  TOLVEX_LANES(quarter_power_each, scalar_each<quarter_power>, s, y, n);
}
void tenth_power_each(Kernels k, const double *s, double *y, int n) {
  TOLVEX_LANES(tenth_power_each, scalar_each<tenth_power>, s, y, n);
}
void extended_quotient_each(Kernels k, const double *z, const double *r, double *y, int n) {
  TOLVEX_LANES(extended_quotient_each, extended_quotients, z, r, y, n);
}
#undef TOLVEX_LANES

}  // namespace correctly_rounded

#if !defined(TOLVEX_MATH_PLATFORM)  // (that build's objectives call the platform's libm, math_calls.h)
void cos_each(const double *x, double *y, int n) { correctly_rounded::cos_each(correctly_rounded::kernels_in_use(), x, y, n); }
void sin_each(const double *x, double *y, int n) { correctly_rounded::sin_each(correctly_rounded::kernels_in_use(), x, y, n); }
void exp_each(const double *x, double *y, int n) { correctly_rounded::exp_each(correctly_rounded::kernels_in_use(), x, y, n); }
void quarter_power_each(const double *s, double *y, int n) {
  correctly_rounded::quarter_power_each(correctly_rounded::kernels_in_use(), s, y, n);
}
void tenth_power_each(const double *s, double *y, int n) {
  correctly_rounded::tenth_power_each(correctly_rounded::kernels_in_use(), s, y, n);
}

#endif

}  // namespace tolvex::math

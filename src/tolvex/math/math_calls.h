// The math calls of the objectives, in one place.
//
// The default build computes cos, sin, exp, pow(s, 0.25) and pow(s, 0.1)
// correctly rounded (round to nearest). A correctly rounded result is unique,
// so the objectives' bits no longer depend on the C library, the CPU's
// features or the compiler. Built with TOLVEX_MATH_PLATFORM, they call the
// platform's libm exactly as a plain std::cos or std::pow would.
#ifndef TOLVEX_MATH_MATH_CALLS_H
#define TOLVEX_MATH_MATH_CALLS_H

#include <cmath>
#include <vector>

// A build that holds the baseline code alone: scalar kernels, powers
// without FMA, the portable cos, sin and exp, chosen at compile time. The
// forced plain test build on x86-64 (TOLVEX_MATH_FORCE_PATH_PLAIN), and every
// other architecture (aarch64), where the same functions give the same bits.
#if defined(TOLVEX_MATH_FORCE_PATH_PLAIN) || !defined(__x86_64__)
#define TOLVEX_MATH_BASELINE_ONLY 1
#endif

namespace tolvex::math {

namespace correctly_rounded {
double cos(double x);
double sin(double x);
double exp(double x);
double quarter_power(double s);  // pow(s, 0.25)
double tenth_power(double s);    // pow(s, 0.1), 0.1 the double 3602879701896397 * 2^-55

// For the tests and tools: which path decided a power's result, in the build
// with or without FMA (Build::fma needs a CPU with FMA). A result the
// accurate path could not decide is reported as undecided.
enum class Function { quarter_power, tenth_power, cos, sin, exp };
enum class Build { plain, fma };
enum class Path { special, fast, accurate, undecided };
Path power_path(Function f, Build build, double s, double *result);
bool cpu_has_fma();

// cos, sin and exp in SSE2 arithmetic (portable.cpp), what cos, sin and exp
// above compute on a CPU without AVX2 and FMA, and, for the tests and
// tools, which path decided (f is cos, sin or exp). A CPU with both runs
// LLVM's functions instead (trigonometric.cpp): the same bits.
double portable_cos(double x);
double portable_sin(double x);
double portable_exp(double x);
Path portable_path(Function f, double x, double *result);
// One accurate step alone, in fixed point of `words` (2 or 4) 64-bit words,
// for finite x with |x| >= 2^-26 (cos, sin) or 2^-60 <= |x|,
// -745.2 < x < 709.8 (exp): true when its rounding test decided *result.
bool portable_accurate_step(Function f, int words, double x, double *result);
// True when cos, sin and exp are LLVM's, false when they are the portable ones.
bool uses_llvm_functions();

// The paths of the array kernels below: one scalar call per element, four
// lanes with AVX2 and FMA, or eight with AVX-512F. Chosen once, when the
// library loads, by the CPU's features (the widest it has); every path gives
// the same bits. Test builds of the library can fix the choice at compile
// time (TOLVEX_MATH_FORCE_PATH_PLAIN, _FMA, _AVX2 or _AVX512, kernels.cpp),
// and the tests call a given path directly (Kernels::avx2 and
// Kernels::avx512 need a CPU that has them).
enum class Kernels { scalar, avx2, avx512 };
Kernels kernels_in_use();
bool cpu_has_avx2_fma();
bool cpu_has_avx512();
const char *name_of(Kernels k);  // "scalar", "avx2" or "avx512"
std::vector<Kernels> kernels_of_this_cpu();  // scalar, and each lane path this CPU runs
void cos_each(Kernels k, const double *x, double *y, int n);
void sin_each(Kernels k, const double *x, double *y, int n);
void exp_each(Kernels k, const double *x, double *y, int n);
void quarter_power_each(Kernels k, const double *s, double *y, int n);
void tenth_power_each(Kernels k, const double *s, double *y, int n);
// y[i] = z[i] / r[i] divided in extended precision and rounded to double,
// for r[i] >= 1 (Griewank's arguments), as the objectives' lane loops form it.
void extended_quotient_each(Kernels k, const double *z, const double *r, double *y, int n);
}  // namespace correctly_rounded

// The array forms: y[i] = f(x[i]) for 0 <= i < n, the same bits as n single
// calls; y may be x. The objectives fill an array of arguments and make one
// call, so that the vector kernels can compute several terms at once.
#if defined(TOLVEX_MATH_PLATFORM)
inline constexpr const char *kMode = "platform";
inline double cos(double x) { return std::cos(x); }
inline double sin(double x) { return std::sin(x); }
inline double exp(double x) { return std::exp(x); }
inline double quarter_power(double s) { return std::pow(s, 0.25); }
inline double tenth_power(double s) { return std::pow(s, 0.1); }
inline void cos_each(const double *x, double *y, int n) {
  for (int i = 0; i < n; ++i) y[i] = cos(x[i]);
}
inline void sin_each(const double *x, double *y, int n) {
  for (int i = 0; i < n; ++i) y[i] = sin(x[i]);
}
inline void exp_each(const double *x, double *y, int n) {
  for (int i = 0; i < n; ++i) y[i] = exp(x[i]);
}
inline void quarter_power_each(const double *s, double *y, int n) {
  for (int i = 0; i < n; ++i) y[i] = quarter_power(s[i]);
}
inline void tenth_power_each(const double *s, double *y, int n) {
  for (int i = 0; i < n; ++i) y[i] = tenth_power(s[i]);
}
#else
inline constexpr const char *kMode = "correct";
inline double cos(double x) { return correctly_rounded::cos(x); }
inline double sin(double x) { return correctly_rounded::sin(x); }
inline double exp(double x) { return correctly_rounded::exp(x); }
inline double quarter_power(double s) { return correctly_rounded::quarter_power(s); }
inline double tenth_power(double s) { return correctly_rounded::tenth_power(s); }
// (The access attributes tell GCC that only n elements are read.)
#if defined(__GNUC__) && !defined(__clang__)
#define TOLVEX_READS_N [[gnu::access(read_only, 1, 3)]]
#else
#define TOLVEX_READS_N
#endif
TOLVEX_READS_N void cos_each(const double *x, double *y, int n);
TOLVEX_READS_N void sin_each(const double *x, double *y, int n);
TOLVEX_READS_N void exp_each(const double *x, double *y, int n);
TOLVEX_READS_N void quarter_power_each(const double *s, double *y, int n);
TOLVEX_READS_N void tenth_power_each(const double *s, double *y, int n);
#undef TOLVEX_READS_N
#endif

}  // namespace tolvex::math

#endif  // TOLVEX_MATH_MATH_CALLS_H

// cos, sin and exp: LLVM's C library (Debian's libllvmlibc) on a CPU with
// AVX2 and FMA, the portable functions (portable.cpp) on any other x86-64
// CPU. Both are correctly rounded for every argument, so the choice, made
// once when the library loads, never changes a bit.
//
// LLVM's objects are compiled for AVX and FMA (a test counts their VEX
// instructions), so they must never run on a CPU without both. They are
// linked into the layer itself and define the C names cos, sin and exp:
// these calls bind to them, never to libm's. Inside libtolvex they are local
// symbols (the version script exports nothing else), and a test checks that
// the shared object imports none of them. This file is compiled without
// builtins for the three names, so the compiler neither folds nor merges
// (sin + cos into sincos) the calls.
//
// A build of the baseline alone (the forced plain test build, or another
// architecture: TOLVEX_MATH_BASELINE_ONLY, math_calls.h) links no LLVM
// object at all.
#include <cmath>

#include "cpu_features.h"
#include "math_calls.h"

namespace tolvex::math::correctly_rounded {

#if defined(TOLVEX_MATH_BASELINE_ONLY)

bool uses_llvm_functions() { return false; }
double cos(double x) { return portable_cos(x); }
double sin(double x) { return portable_sin(x); }
double exp(double x) { return portable_exp(x); }

#else

namespace {
const bool kUseLlvm = cpu_supports_avx2_and_fma();
}  // namespace

bool uses_llvm_functions() { return kUseLlvm; }
double cos(double x) { return kUseLlvm ? ::cos(x) : portable_cos(x); }
double sin(double x) { return kUseLlvm ? ::sin(x) : portable_sin(x); }
double exp(double x) { return kUseLlvm ? ::exp(x) : portable_exp(x); }

#endif

}  // namespace tolvex::math::correctly_rounded

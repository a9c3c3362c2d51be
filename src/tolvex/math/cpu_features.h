// The CPU features that choose the math layer's path, read in one place: by
// the layer when the library loads, and by the suite to name the path in
// use. Every path gives the same bits; the choice changes only the speed.
#ifndef TOLVEX_MATH_CPU_FEATURES_H
#define TOLVEX_MATH_CPU_FEATURES_H

namespace tolvex::math {

// (The explicit init makes the answer independent of the order of the
// load-time constructors.)
inline bool cpu_supports_fma() {
#if defined(__x86_64__)
  __builtin_cpu_init();
  return __builtin_cpu_supports("fma") != 0;
#else
  return false;  // (aarch64's build is the baseline alone)
#endif
}

// LLVM's cos, sin and exp and the four-lane kernels need both.
inline bool cpu_supports_avx2_and_fma() {
#if defined(__x86_64__)
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") != 0 && __builtin_cpu_supports("fma") != 0;
#else
  return false;
#endif
}

// The eight-lane kernels: AVX-512F, with the AVX2 and FMA every such CPU has
// (the file is built with all three).
inline bool cpu_supports_avx512() {
#if defined(__x86_64__)
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx512f") != 0 && cpu_supports_avx2_and_fma();
#else
  return false;
#endif
}

}  // namespace tolvex::math

#endif  // TOLVEX_MATH_CPU_FEATURES_H

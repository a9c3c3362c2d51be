// The array kernels on eight lanes. This file is built with -mavx512f (and
// the AVX2 and FMA it implies), and its code runs only on a CPU that has
// AVX-512F.
#include "array_kernels.h"
#include "kernels.h"

namespace tolvex::math::avx512 {
TOLVEX_ARRAY_KERNELS(EightLanes)
}  // namespace tolvex::math::avx512

// The array kernels on four lanes. This file alone is built with -mavx2
// -mfma, and its code runs only on a CPU that has both.
#include "array_kernels.h"
#include "kernels.h"

namespace tolvex::math::avx2 {
TOLVEX_ARRAY_KERNELS(Lanes)
}  // namespace tolvex::math::avx2

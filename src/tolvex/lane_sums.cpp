// The objectives' sums on four lanes. This file is built with -mavx2 -mfma,
// and its code runs only where the math kernels run on four lanes.
#include "lane_sum_loops.h"
#include "lane_sums.h"

namespace tolvex::lanes::avx2 {
TOLVEX_LANE_SUMS(math::Lanes)
}  // namespace tolvex::lanes::avx2

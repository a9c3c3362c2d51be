// The objectives' sums on eight lanes. This file is built with -mavx512f,
// and its code runs only where the math kernels run on eight lanes.
#include "lane_sum_loops.h"
#include "lane_sums.h"

namespace tolvex::lanes::avx512 {
TOLVEX_LANE_SUMS(math::EightLanes)
}  // namespace tolvex::lanes::avx512

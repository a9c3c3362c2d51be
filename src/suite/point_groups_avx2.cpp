// The lane groups on four lanes. This file is built with -mavx2 -mfma, and
// its code runs only where the math kernels run on four lanes.
#include "point_group_lanes.h"
#include "point_group_loops.h"

namespace tolvex::groups::lanes::four {
void evaluate(int number, int n, int count, const double *points, long double *out) {
  lanes::evaluate<math::Lanes>(number, n, count, points, out);
}
void evaluate(int number, int n, int count, const double *points, double *out) {
  lanes::evaluate<math::Lanes>(number, n, count, points, out);
}
}  // namespace tolvex::groups::lanes::four

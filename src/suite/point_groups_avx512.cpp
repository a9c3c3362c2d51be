// The lane groups on eight lanes. This file is built with -mavx512f, and
// its code runs only where the math kernels run on eight lanes.
#include "point_group_lanes.h"
#include "point_group_loops.h"

namespace tolvex::groups::lanes::eight {
void evaluate(int number, int n, int count, const double *points, long double *out) {
  lanes::evaluate<math::EightLanes>(number, n, count, points, out);
}
void evaluate(int number, int n, int count, const double *points, double *out) {
  lanes::evaluate<math::EightLanes>(number, n, count, points, out);
}
}  // namespace tolvex::groups::lanes::eight

// What the core shares with libtolvex_suite, and nothing more: the suite
// includes the core's own code only through this header (and, in its files
// built for a vector instruction set, shared_lanes_with_suite.h).
//   hybrid_splits.h  each hybrid's split, its parts and how they combine:
//                    the registry's optimum and the batch's groups follow it
//   math_calls.h     the correctly rounded cos, sin, exp and powers: the
//                    batch's groups and the optimisers' arithmetic call them
//   fixed_point.h    exact fixed-point arithmetic: the optimisers' logarithms
//   cpu_features.h   the CPU's features, as the math layer chose its path:
//                    the registry names the path, the batch follows it
//   nan_sign.h       the one NaN F4 gives: the batch's groups give it too
#ifndef TOLVEX_SHARED_WITH_SUITE_H
#define TOLVEX_SHARED_WITH_SUITE_H

#include "../hybrid_splits.h"
#include "../math/cpu_features.h"
#include "../math/fixed_point.h"
#include "../math/math_calls.h"
#include "../nan_sign.h"

#endif  // TOLVEX_SHARED_WITH_SUITE_H

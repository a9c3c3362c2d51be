// The core's lane code that libtolvex_suite's files built for a vector
// instruction set share (the batch's groups of points on four or eight
// lanes), beside shared_with_suite.h:
//   lane_functions.h  the five math functions on lanes, each lane the scalar
//                     function's bits
//   lane_sum_loops.h  the objectives' sums on lanes, and their constants
#ifndef TOLVEX_SHARED_LANES_WITH_SUITE_H
#define TOLVEX_SHARED_LANES_WITH_SUITE_H

#include "../lane_sum_loops.h"
#include "../math/lane_functions.h"
#include "shared_with_suite.h"

#endif  // TOLVEX_SHARED_LANES_WITH_SUITE_H

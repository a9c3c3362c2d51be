// Several points of one objective evaluated side by side, for batches.
//
// A single call is bound at one end of n by its serial chain of extended
// additions, and at the other by lanes left empty (n = 10 fills one block
// of eight and a quarter of the next). The points of a batch are
// independent, so a group of them runs as independent chains interleaved in
// one loop (which the CPU overlaps), and the math terms of component j of
// several points fill the lanes whatever n is. Each point's result is the
// single call's, bit for bit: every term is formed by the same operations,
// and each point's sum is added in its own index order.
#ifndef TOLVEX_SUITE_POINT_GROUPS_H
#define TOLVEX_SUITE_POINT_GROUPS_H

#include <vector>

#include "extended.h"
#include "tolvex/suite.h"

namespace tolvex::groups {

// The largest group: eight lanes.
constexpr int kMaxGroup = 8;

// How a group is computed: interleaved chains only (the math terms of the
// objectives that have them come from single calls), or the math terms on
// four or eight lanes across the points.
enum class Path { chains, four_lanes, eight_lanes };
Path path_in_use();
std::vector<Path> paths_of_this_cpu();  // chains, and each lane path this CPU runs
const char *name_of(Path path);

// The points one group of objective `number` (1-19) at dimension n takes on
// `path`; 0 where single calls are as fast (or the objective has no group
// form).
int group_size(Path path, int number, int n);

// out[p] = the registry objective's result at points + p * n, for
// p < count, 1 <= count <= group_size(path, objective.number, n): as its
// entry point returns it, or rounded to double as its Double_ twin rounds it.
void evaluate(Path path, const tolvex_objective &objective, int n, int count, const double *points, long double *out);
void evaluate(Path path, const tolvex_objective &objective, int n, int count, const double *points, double *out);

// The rows of a group of K points, the last repeated where the group is
// short: a repeated point computes what its first copy does, and only the
// group's count results are kept.
template <int K>
struct GroupRows {
  const double *x[K];
  GroupRows(int n, int count, const double *points) {
    for (int p = 0; p < K; ++p) x[p] = points + static_cast<long>(p < count ? p : count - 1) * n;
  }
};

// A result of the extended format as the caller asked for it: as it is, or
// rounded to double (ties to even; beyond the range, infinity), which is
// what a Double_ twin returns.
template <typename Result>
inline Result result(Extended v) {
  if constexpr (sizeof(Result) == sizeof(double)) {
    return static_cast<double>(v);
  } else {
    return to_long_double(v);
  }
}

}  // namespace tolvex::groups

#endif  // TOLVEX_SUITE_POINT_GROUPS_H

// The groups whose math terms run on lanes across the points: component j
// of four or eight points fills the lanes at any n. Built for AVX2 and FMA
// (point_groups_avx2.cpp) and for AVX-512 (point_groups_avx512.cpp); the
// code runs only where the math kernels run on those lanes.
#ifndef TOLVEX_SUITE_POINT_GROUP_LANES_H
#define TOLVEX_SUITE_POINT_GROUP_LANES_H

namespace tolvex::groups::lanes {

// The math objectives (F4, F6, F9-F11) and the hybrids (F12-F19) take a
// group of `lanes` points below 3 x lanes components, where a single call
// leaves lanes empty (n = 10 on eight lanes: two passes for ten terms,
// against ten passes for eight points' eighty). From there on a single call
// fills its own lanes, and the groups measured no faster (F4 on eight lanes
// at n = 32: 1.14 times the single calls). F5's quotient and product
// measured no faster in groups at any n: it keeps single calls.
inline int group_size(int lanes, int number, int n) {
  const bool math = number == 4 || number == 6 || (number >= 9 && number <= 19);
  return math && n < 3 * lanes ? lanes : 0;
}

#define TOLVEX_DECLARE_GROUP_LANES                                                     \
  void evaluate(int number, int n, int count, const double *points, long double *out); \
  void evaluate(int number, int n, int count, const double *points, double *out);
namespace four {
TOLVEX_DECLARE_GROUP_LANES
}  // namespace four
namespace eight {
TOLVEX_DECLARE_GROUP_LANES
}  // namespace eight
#undef TOLVEX_DECLARE_GROUP_LANES

}  // namespace tolvex::groups::lanes

#endif  // TOLVEX_SUITE_POINT_GROUP_LANES_H

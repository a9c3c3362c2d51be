// How each hybrid F12-F19 deals its input out to its two functions: the one
// description of the split, read by the objectives, the registry's optimum,
// and the tests and tools that rebuild a split independently.
//
// With m = floor(n * p), E[i] = v[2i] and O[i] = v[2i+1] for i < m, and the
// tail v[2m..n-1] is appended to the major array from its index m. F15 and
// F19 subtract their own shift vector from the whole input first.
#ifndef TOLVEX_COMMON_HYBRID_SPLITS_H
#define TOLVEX_COMMON_HYBRID_SPLITS_H

#include "tolvex.h"

namespace tolvex::hybrid {

enum class Major { Even, Odd };

struct Split {
  int number;               // 12 for F12, ...
  double p;                 // the fraction of interleaved pairs
  Major major;              // the array that takes the tail
  const double *pre_shift;  // subtracted from the input before the split, or null
};

inline constexpr Split kSplits[] = {
    {12, 0.25, Major::Odd, nullptr}, {13, 0.25, Major::Odd, nullptr},  {14, 0.25, Major::Odd, nullptr},
    {15, 0.25, Major::Odd, f15},     {16, 0.5, Major::Odd, nullptr},   {17, 0.25, Major::Even, nullptr},
    {18, 0.25, Major::Even, nullptr}, {19, 0.25, Major::Even, f19},
};

constexpr const Split &split_of(int number) { return kSplits[number - 12]; }

// m = floor(n * p), the product formed in double. n >= 0 here, so the
// truncating conversion is the floor and no call to floor() is needed.
inline int minor_count(int n, const Split &s) { return static_cast<int>(static_cast<double>(n) * s.p); }

// Whether input position j lands in the even array.
inline bool goes_to_even(int j, int m, const Split &s) { return j < 2 * m ? j % 2 == 0 : s.major == Major::Even; }

}  // namespace tolvex::hybrid

#endif  // TOLVEX_COMMON_HYBRID_SPLITS_H

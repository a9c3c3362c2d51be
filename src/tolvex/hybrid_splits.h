// How each hybrid F12-F19 deals its input out to its two functions: the one
// description of the split, read by the objectives, the registry's optimum,
// and the tests and tools that rebuild a split independently.
//
// With m = floor(n * p), E[i] = v[2i] and O[i] = v[2i+1] for i < m, and the
// tail v[2m..n-1] is appended to the major array from its index m. F15 and
// F19 subtract their own shift vector from the whole input first.
#ifndef TOLVEX_HYBRID_SPLITS_H
#define TOLVEX_HYBRID_SPLITS_H

#include "extended.h"
#include "nan_sign.h"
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

// The lengths of the two arrays.
struct Lengths {
  int even;
  int odd;
};
inline Lengths lengths_of(int n, const Split &s) {
  const int m = minor_count(n, s);
  return s.major == Major::Even ? Lengths{n - m, m} : Lengths{m, n - m};
}

// Splits v[0..n-1] (each entry less the split's pre-shift, when it has one)
// into the even and odd arrays; returns their lengths.
inline Lengths split(int n, const double *v, const Split &s, double *even, double *odd) {
  const double *t = s.pre_shift;
  const int m = minor_count(n, s);
  for (int i = 0; i < m; ++i) {
    even[i] = t != nullptr ? v[2 * i] - t[2 * i] : v[2 * i];
    odd[i] = t != nullptr ? v[2 * i + 1] - t[2 * i + 1] : v[2 * i + 1];
  }
  double *tail = s.major == Major::Even ? even : odd;
  for (int j = 2 * m; j < n; ++j) {
    tail[m + (j - 2 * m)] = t != nullptr ? v[j] - t[j] : v[j];
  }
  return lengths_of(n, s);
}

// The function of the even array: the unshifted f10 sum, but Bohachevsky
// for F15 and F19.
inline bool even_part_is_f10(int number) { return number != 15 && number != 19; }

// The function of the odd array, called through its exported entry point.
inline long double (*odd_part(int number))(int, const double *) {
  switch (number) {
    case 12: case 16: return Shifted_Sphere;
    case 13: case 17: return Shifted_Rosenbrock;
    case 14: case 18: return Shifted_Rastrigin;
    default: return f_Schwefel2_22NoDesplazamiento;  // F15, F19
  }
}

// Hybrid `number`'s value from its parts' results: f1 of the even array, y
// of the odd one (a shifted classic's bias is taken off y). A part that is
// not a number, or (F12, F16) negative, or (F18) infinite, makes the whole
// the invalid NaN: one NaN, whichever NaN a part gave (which of two NaNs an
// addition keeps depends on an operand order that compilers swap).
inline long double combine(int number, Extended f1, Extended y) {
  const long double nan = __builtin_nanl("");
  switch (number) {
    case 12: case 16: {
      if (!(f1 >= 0.0)) return nan;
      const Extended f2 = y - f_bias[0];
      if (!(f2 >= 0.0)) return nan;
      return to_long_double(f1 + f2);
    }
    case 13: case 17: return to_long_double(one_nan(f1 + (y - f_bias[2])));
    case 14: return to_long_double(one_nan(f1 + (y - f_bias[3])));
    case 18: {
      if (!is_finite(f1)) return nan;
      const Extended f2 = y - f_bias[3];
      if (!is_finite(f2)) return nan;
      return to_long_double(f1 + f2);
    }
    default: return to_long_double(one_nan(f1 + y));  // F15, F19
  }
}

}  // namespace tolvex::hybrid

#endif  // TOLVEX_HYBRID_SPLITS_H

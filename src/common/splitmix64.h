// splitmix64: a tiny, fully specified 64-bit generator. Shared by the data
// generators in tools/ and the reference optimisers, whose outputs must never
// depend on a standard library's generators or distributions.
#ifndef TOLVEX_COMMON_SPLITMIX64_H
#define TOLVEX_COMMON_SPLITMIX64_H

#include <cstdint>

namespace tolvex {

// The splitmix64 finaliser: a bijective mix of 64 bits.
inline std::uint64_t splitmix64_mix(std::uint64_t z) {
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

struct SplitMix64 {
  std::uint64_t state;
  std::uint64_t next() { return splitmix64_mix(state += 0x9E3779B97F4A7C15ULL); }
  // Uniform in [0, 1), 53 bits.
  double unit() { return static_cast<double>(next() >> 11) * 0x1p-53; }
};

}  // namespace tolvex

#endif  // TOLVEX_COMMON_SPLITMIX64_H

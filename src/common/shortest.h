// The shortest decimal that reads back as the same value: how the library's
// files, the tool's output and the generators print numbers, in one place.
#ifndef TOLVEX_COMMON_SHORTEST_H
#define TOLVEX_COMMON_SHORTEST_H

#include <charconv>
#include <string>

namespace tolvex {

inline std::string shortest(double v) {
  char text[64];
  const auto r = std::to_chars(text, text + sizeof text, v);
  return std::string(text, r.ptr);
}

inline std::string shortest(long double v) {
  char text[80];
  const auto r = std::to_chars(text, text + sizeof text, v);
  return std::string(text, r.ptr);
}

}  // namespace tolvex

#endif  // TOLVEX_COMMON_SHORTEST_H

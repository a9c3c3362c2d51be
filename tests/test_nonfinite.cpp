// Non-finite and extreme input: how NaN, infinities and overflowing squares
// reach each result, the F2 NaN rule, and the hybrids' checks.
#include <cmath>
#include <limits>

#include "support.h"

using namespace tolvex_test;

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

enum class Outcome {
  NaN,
  PlusInfinity,
  Finite,
  BeyondDouble,  // finite in extended precision, +inf in the Double_ twin
};

struct Case {
  const char *label;
  int n;
  const double *base;  // the point the case starts from (null: all 0.5)
  std::vector<std::pair<int, double>> offsets;  // (position, added to base) or set
  bool set;                                     // offsets replace instead of add
  Outcome outcome;
};

const ObjectiveInfo &by_label(const std::string &label) {
  for (const ObjectiveInfo &o : objectives()) {
    if (label == o.label) return o;
  }
  throw std::runtime_error("no objective " + label);
}

const char *describe(Outcome o) {
  switch (o) {
    case Outcome::NaN: return "NaN";
    case Outcome::PlusInfinity: return "+inf";
    case Outcome::Finite: return "finite";
    case Outcome::BeyondDouble: return "finite beyond the double range";
  }
  return "?";
}

}  // namespace

TEST(NonFinite, PropagationTable) {
  const Case cases[] = {
      // F1: an infinity squares to +inf; a 1e200 shift squares to 1e400, finite in extended.
      {"F1", 5, sphere, {{2, kNaN}}, true, Outcome::NaN},
      {"F1", 5, sphere, {{2, kInf}}, true, Outcome::PlusInfinity},
      {"F1", 5, sphere, {{2, -kInf}}, true, Outcome::PlusInfinity},
      {"F1", 5, sphere, {{2, 1e200}}, false, Outcome::BeyondDouble},
      // F2: a NaN is replaced by the next component; only a last NaN survives.
      {"F2", 5, schwefel, {{0, kNaN}}, true, Outcome::Finite},
      {"F2", 5, schwefel, {{2, kNaN}}, true, Outcome::Finite},
      {"F2", 5, schwefel, {{4, kNaN}}, true, Outcome::NaN},
      {"F2", 5, schwefel, {{1, -kInf}}, true, Outcome::PlusInfinity},
      // F3: the valley term of an overflowing component overflows.
      {"F3", 5, rosenbrock, {{1, kNaN}}, true, Outcome::NaN},
      {"F3", 5, rosenbrock, {{1, 1e200}}, false, Outcome::PlusInfinity},
      {"F3", 5, rosenbrock, {{4, kInf}}, true, Outcome::PlusInfinity},
      // F4, F5: cos of an infinity is NaN; a finite square may still overflow.
      {"F4", 5, rastrigin, {{3, kInf}}, true, Outcome::NaN},
      {"F4", 5, rastrigin, {{3, 1e200}}, false, Outcome::PlusInfinity},
      {"F5", 5, griewank, {{3, -kInf}}, true, Outcome::NaN},
      {"F5", 5, griewank, {{3, 1e200}}, false, Outcome::PlusInfinity},
      {"F5", 5, griewank, {{0, kNaN}}, true, Outcome::NaN},
      // F6: an overflowing square makes exp(-inf) = 0, and the result is finite.
      {"F6", 5, ackley, {{3, kInf}}, true, Outcome::NaN},
      {"F6", 5, ackley, {{3, 1e200}}, false, Outcome::Finite},
      {"F6", 5, ackley, {{3, kNaN}}, true, Outcome::NaN},
      // F7, F8: extended sums and products.
      {"F7", 5, nullptr, {{0, -kInf}}, true, Outcome::PlusInfinity},  // off the optimum: no zero factor
      {"F7", 5, f7, {{0, -kInf}}, true, Outcome::NaN},                 // inf x 0 in the product
      {"F7", 5, f7, {{0, kNaN}}, true, Outcome::NaN},
      {"F8", 5, f8, {{0, 1e200}}, false, Outcome::BeyondDouble},
      {"F8", 5, f8, {{0, kInf}, {1, -kInf}}, true, Outcome::NaN},
      // F9-F11: sin and cos of an infinity are NaN.
      {"F9", 5, f9, {{2, kInf}}, true, Outcome::NaN},
      {"F10", 5, f10, {{2, kInf}}, true, Outcome::NaN},
      {"F10", 5, f10, {{2, 1e200}}, false, Outcome::PlusInfinity},
      {"F11", 5, f11, {{2, kInf}}, true, Outcome::NaN},
      // Hybrids at n = 8: m = 2 (4 for F16); E = (x0, x2), O = (x1, x3, x4..x7);
      // F17-F19 swap the tail, so their O is (x1, x3).
      {"F12", 8, nullptr, {{1, kInf}}, true, Outcome::PlusInfinity},  // passes f2 >= 0
      {"F12", 8, nullptr, {{0, kInf}}, true, Outcome::NaN},           // f1 NaN fails f1 >= 0
      {"F13", 8, nullptr, {{1, 1e200}}, true, Outcome::PlusInfinity},
      {"F14", 8, nullptr, {{1, 1e200}}, true, Outcome::PlusInfinity},
      {"F15", 8, nullptr, {{1, kInf}}, true, Outcome::PlusInfinity},
      {"F15", 8, nullptr, {{0, kInf}}, true, Outcome::NaN},
      {"F16", 8, nullptr, {{1, kInf}}, true, Outcome::PlusInfinity},
      {"F16", 8, nullptr, {{0, kNaN}}, true, Outcome::NaN},
      {"F17", 8, nullptr, {{1, 1e200}}, true, Outcome::PlusInfinity},
      {"F18", 8, nullptr, {{1, 1e200}}, true, Outcome::NaN},  // Rastrigin part +inf fails "f2 finite"
      {"F18", 8, nullptr, {{1, kNaN}}, true, Outcome::NaN},
      {"F19", 8, nullptr, {{1, kInf}}, true, Outcome::PlusInfinity},
  };
  for (const Case &c : cases) {
    const ObjectiveInfo &o = by_label(c.label);
    std::vector<double> x(c.n, 0.5);
    if (c.base != nullptr) x.assign(c.base, c.base + c.n);
    for (const auto &[pos, v] : c.offsets) x[pos] = c.set ? v : x[pos] + v;
    long double ext = o.extended(c.n, x.data());
    double twin = o.twin(c.n, x.data());
    std::string where = std::string(c.label) + " expecting " + describe(c.outcome) + ", got " + hex(ext);
    switch (c.outcome) {
      case Outcome::NaN:
        EXPECT_TRUE(std::isnan(ext) && std::isnan(twin)) << where;
        break;
      case Outcome::PlusInfinity:
        EXPECT_TRUE(std::isinf(ext) && ext > 0 && std::isinf(twin) && twin > 0) << where;
        break;
      case Outcome::Finite:
        EXPECT_TRUE(std::isfinite(ext) && std::isfinite(twin)) << where;
        break;
      case Outcome::BeyondDouble:
        EXPECT_TRUE(std::isfinite(ext) && ext > 1e300L && std::isinf(twin) && twin > 0) << where;
        break;
    }
  }
}

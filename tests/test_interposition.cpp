// The Double_ twins and the hybrids reach their components through the
// exported entry points: this executable defines its own versions of them
// (which the dynamic linker prefers), logs each call and forwards to the
// library's definition.
#include <dlfcn.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "support.h"

using namespace tolvex_test;

namespace {
// Names in order of entry: a wrapper logs before it forwards, so a caller stands ahead of the
// components it calls. The log grows until a test clears it.
std::vector<std::string> calls;
// Matched by text, and null means no function is changed. It stays in force until reset.
const char *offset_target = nullptr;  // the interposed function that adds 1
}  // namespace

// RTLD_NEXT looks past this executable to the library's definition; an ordinary lookup would find
// the wrapper itself and recurse without end. The static keeps the address after the first call,
// and extern "C" keeps the symbol name unmangled so that it replaces the library's.
#define TOLVEX_INTERPOSE(name)                                                               \
  extern "C" long double name(int n, const double *x) {                                      \
    static const auto real = reinterpret_cast<Objective>(dlsym(RTLD_NEXT, #name));           \
    calls.emplace_back(#name);                                                               \
    long double v = real(n, x);                                                              \
    return offset_target != nullptr && std::strcmp(offset_target, #name) == 0 ? v + 1 : v;  \
  }

// Covers the objectives and the three kernels. The Double_ twins and f_10 have no wrapper, so
// calls to them never show in the log.
TOLVEX_INTERPOSE(Shifted_Sphere)
TOLVEX_INTERPOSE(Schwefel_Problem)
TOLVEX_INTERPOSE(Shifted_Rosenbrock)
TOLVEX_INTERPOSE(Shifted_Rastrigin)
TOLVEX_INTERPOSE(Shifted_Griewank)
TOLVEX_INTERPOSE(Shifted_Ackley)
TOLVEX_INTERPOSE(f_Schwefel2_22)
TOLVEX_INTERPOSE(f_Schwefel1_2)
TOLVEX_INTERPOSE(Extended_f_10)
TOLVEX_INTERPOSE(f_Bohachevsky)
TOLVEX_INTERPOSE(f_Schaffer)
TOLVEX_INTERPOSE(f_Hybrid_12)
TOLVEX_INTERPOSE(f_Hybrid_13)
TOLVEX_INTERPOSE(f_Hybrid_14)
TOLVEX_INTERPOSE(f_Hybrid_15)
TOLVEX_INTERPOSE(f_Hybrid_16new)
TOLVEX_INTERPOSE(f_Hybrid_17new)
TOLVEX_INTERPOSE(f_Hybrid_18new)
TOLVEX_INTERPOSE(f_Hybrid_19new)
TOLVEX_INTERPOSE(f_Schwefel2_22NoDesplazamiento)
TOLVEX_INTERPOSE(Extended_f_10NoDesplazamiento)
TOLVEX_INTERPOSE(f_BohachevskyNoDesplazamiento)

TEST(Interposition, EachTwinCallsItsObjectiveThroughItsExportedName) {
  std::vector<double> x = random_point(8, -1, 1, 1);
  for (const ObjectiveInfo &o : objectives()) {
    calls.clear();
    o.twin(8, x.data());
    // Must be an ASSERT, because front() on an empty vector is undefined.
    ASSERT_FALSE(calls.empty()) << o.label;
    // Only the first entry is compared, since a hybrid's twin also logs the hybrid's components
    // after it.
    EXPECT_EQ(calls.front(), o.name) << o.label;
  }
}

TEST(Interposition, HybridsCallTheirComponentsInOrder) {
  const struct {
    Objective hybrid;
    const char *name, *on_even, *on_odd;
  } rows[] = {
      {f_Hybrid_12, "f_Hybrid_12", "Extended_f_10NoDesplazamiento", "Shifted_Sphere"},
      {f_Hybrid_13, "f_Hybrid_13", "Extended_f_10NoDesplazamiento", "Shifted_Rosenbrock"},
      {f_Hybrid_14, "f_Hybrid_14", "Extended_f_10NoDesplazamiento", "Shifted_Rastrigin"},
      {f_Hybrid_15, "f_Hybrid_15", "f_BohachevskyNoDesplazamiento", "f_Schwefel2_22NoDesplazamiento"},
      {f_Hybrid_16new, "f_Hybrid_16new", "Extended_f_10NoDesplazamiento", "Shifted_Sphere"},
      {f_Hybrid_17new, "f_Hybrid_17new", "Extended_f_10NoDesplazamiento", "Shifted_Rosenbrock"},
      {f_Hybrid_18new, "f_Hybrid_18new", "Extended_f_10NoDesplazamiento", "Shifted_Rastrigin"},
      {f_Hybrid_19new, "f_Hybrid_19new", "f_BohachevskyNoDesplazamiento", "f_Schwefel2_22NoDesplazamiento"},
  };
  std::vector<double> x = random_point(12, -1, 1, 2);
  for (const auto &r : rows) {
    calls.clear();
    long double plain = r.hybrid(12, x.data());
    // Whole-vector equality also rules out extra or repeated calls. It has to come before the
    // second run, which appends to the same log.
    EXPECT_EQ(calls, (std::vector<std::string>{r.name, r.on_even, r.on_odd}));
    // The value the interposed component returns is the one the hybrid adds.
    offset_target = r.on_odd;
    // The 1 enters inside the component, before the bias is removed and the parts are added, while
    // the expected value adds it at the end. The two orders may round differently, so the bit
    // comparison depends on the chosen n and seed.
    long double moved = r.hybrid(12, x.data());
    // Left set, it would also shift the plain value of later rows that share the component, such
    // as F16 after F12.
    offset_target = nullptr;
    EXPECT_TRUE(same_bits(moved, extended_from(plain) + 1.0)) << r.name;
  }
}

TEST(Interposition, F16SkipsTheSpherePartWhenTheFirstCheckFails) {
  std::vector<double> x(6, 0.0);
  // The NaN is in E only, and the O part is all zeros, so the sphere part could not itself be the
  // source of the NaN.
  x[0] = std::numeric_limits<double>::quiet_NaN();  // E[0]: the f10 part is NaN
  calls.clear();
  EXPECT_TRUE(std::isnan(f_Hybrid_16new(6, x.data())));
  // The log is the real evidence: the result would be NaN even if the sphere part had been
  // computed and added.
  EXPECT_EQ(calls, (std::vector<std::string>{"f_Hybrid_16new", "Extended_f_10NoDesplazamiento"}));
}

// The registry: the 19 objectives and their metadata, and the optimum
// location for any dimension.
#include <cctype>
#include <cstring>
#include <string>

#include "extended.h"
#include "shared_with_suite.h"
#include "tolvex/suite.h"
#include "tolvex/version.h"

namespace {

// Keeps one constant row per objective and answers lookups by index, by text and by function
// pointer with the address of a row's info member. That address doubles as the objective's
// identity: tolvex_optimum takes it back, finds the row around it and so reaches the private
// component array, which callers never see. tolvex_optimum_value builds on tolvex_optimum by
// evaluating the extended function at the location found. The rows are never written or freed, so
// the pointers handed out stay good while the library is loaded.
struct Entry {
  tolvex_objective info;
  // The optimum: the objective's own shift vector, or for the hybrids with
  // the f10 kernel, its array at 0 and the component's at this shift vector.
  const double *component;
};

// Bounds of the shift vectors as shipped, and the conventional search domain
// of each function family (always containing the optimum region).
const Entry kEntries[TOLVEX_OBJECTIVE_COUNT] = {
    {{1, "F1", "Shifted_Sphere", "Shifted Sphere + bias", Shifted_Sphere, Double_Shifted_Sphere, 1, 1000,
      "sphere", sphere, nullptr, -450, -100, 100, -100, 100}, nullptr},
    {{2, "F2", "Schwefel_Problem", "Shifted Schwefel problem 2.21 (largest |z_i|) + bias", Schwefel_Problem,
      Double_Schwefel_Problem, 1, 1000, "schwefel", schwefel, nullptr, -450, -100, 0, -100, 100},
     nullptr},
    {{3, "F3", "Shifted_Rosenbrock", "Shifted Rosenbrock + bias", Shifted_Rosenbrock, Double_Shifted_Rosenbrock,
      1, 1000, "rosenbrock", rosenbrock, nullptr, 390, -90, 90, -100, 100}, nullptr},
    {{4, "F4", "Shifted_Rastrigin", "Shifted Rastrigin + bias", Shifted_Rastrigin, Double_Shifted_Rastrigin, 1,
      1000, "rastrigin", rastrigin, nullptr, -330, -5, 5, -5, 5}, nullptr},
    {{5, "F5", "Shifted_Griewank", "Shifted Griewank + bias", Shifted_Griewank, Double_Shifted_Griewank, 1, 1000,
      "griewank", griewank, nullptr, -180, -600, 600, -600, 600}, nullptr},
    {{6, "F6", "Shifted_Ackley", "Shifted Ackley + bias", Shifted_Ackley, Double_Shifted_Ackley, 1, 1000, "ackley",
      ackley, nullptr, -140, -30, 30, -32, 32}, nullptr},
    {{7, "F7", "f_Schwefel2_22", "Shifted Schwefel 2.22 (sum + product of |z_i|)", f_Schwefel2_22,
      Double_f_Schwefel2_22, 1, 1000, "f7", f7, nullptr, 0, -5, 5, -10, 10}, nullptr},
    {{8, "F8", "f_Schwefel1_2", "Shifted Schwefel 1.2 (squared prefix sums)", f_Schwefel1_2, Double_f_Schwefel1_2,
      1, 1000, "f8", f8, nullptr, 0, -32, 32, -65.536, 65.536}, nullptr},
    {{9, "F9", "Extended_f_10", "Shifted extended f10 (cyclic pairs)", Extended_f_10, Double_Extended_f_10, 1,
      1000, "f9", f9, nullptr, 0, -50, 50, -100, 100}, nullptr},
    {{10, "F10", "f_Bohachevsky", "Shifted Bohachevsky", f_Bohachevsky, Double_f_Bohachevsky, 1, 1000, "f10", f10,
      nullptr, 0, -7, 7, -15, 15}, nullptr},
    {{11, "F11", "f_Schaffer", "Shifted Schaffer (open pairs)", f_Schaffer, Double_f_Schaffer, 1, 1000, "f11", f11,
      nullptr, 0, -50, 50, -100, 100}, nullptr},
    {{12, "F12", "f_Hybrid_12", "Hybrid: f10 kernel (n/4) + Sphere part", f_Hybrid_12, Double_f_Hybrid_12, 4,
      1000, nullptr, nullptr, "sphere", 0, -100, 100, -100, 100}, sphere},
    {{13, "F13", "f_Hybrid_13", "Hybrid: f10 kernel (n/4) + Rosenbrock part", f_Hybrid_13, Double_f_Hybrid_13, 4,
      1000, nullptr, nullptr, "rosenbrock", 0, -90, 90, -100, 100}, rosenbrock},
    {{14, "F14", "f_Hybrid_14", "Hybrid: f10 kernel (n/4) + Rastrigin part", f_Hybrid_14, Double_f_Hybrid_14, 4,
      1000, nullptr, nullptr, "rastrigin", 0, -5, 5, -5, 5}, rastrigin},
    {{15, "F15", "f_Hybrid_15", "Hybrid on x - f15: Bohachevsky (n/4) + Schwefel 2.22", f_Hybrid_15,
      Double_f_Hybrid_15, 1, 1000, "f15", f15, nullptr, 0, -5, 5, -10, 10}, nullptr},
    {{16, "F16", "f_Hybrid_16new", "Hybrid: f10 kernel (n/2) + Sphere part", f_Hybrid_16new,
      Double_f_Hybrid_16new, 2, 1000, nullptr, nullptr, "sphere", 0, -100, 100, -100, 100},
     sphere},
    {{17, "F17", "f_Hybrid_17new", "Hybrid: f10 kernel (3n/4) + Rosenbrock part", f_Hybrid_17new,
      Double_f_Hybrid_17new, 1, 1000, nullptr, nullptr, "rosenbrock", 0, -90, 90, -100, 100},
     rosenbrock},
    {{18, "F18", "f_Hybrid_18new", "Hybrid: f10 kernel (3n/4) + Rastrigin part", f_Hybrid_18new,
      Double_f_Hybrid_18new, 1, 1000, nullptr, nullptr, "rastrigin", 0, -5, 5, -5, 5},
     rastrigin},
    {{19, "F19", "f_Hybrid_19new", "Hybrid on x - f19: Bohachevsky (3n/4) + Schwefel 2.22", f_Hybrid_19new,
      Double_f_Hybrid_19new, 1, 1000, "f19", f19, nullptr, 0, -5, 5, -10, 10}, nullptr},
};

// Compares addresses, not contents: a caller's own copy of a tolvex_objective gives nullptr even
// when all its fields match. A null argument gives nullptr too, since no row lies at that address.
const Entry *entry_of(const tolvex_objective *objective) {
  for (const Entry &e : kEntries) {
    if (&e.info == objective) return &e;
  }
  return nullptr;
}

bool equal_ignoring_case(const char *a, const char *b) {
  // The loop ends with the shorter string, and the last comparison then requires that both have
  // ended: "F1" against "F19" stops at the terminator against '9' and is unequal.
  for (; *a != '\0' && *b != '\0'; ++a, ++b) {
    // tolower is undefined for negative values other than EOF, which bytes above 127 become where
    // char is signed; hence the casts.
    if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b))) return false;
  }
  return *a == *b;
}

}  // namespace

extern "C" {

const char *tolvex_status_message(int status) {
  // Each text is a string literal, so the caller may keep the pointer and must not free it. A
  // number outside the list still gets a text, never null.
  switch (status) {
    case TOLVEX_OK: return "ok";
    case TOLVEX_ERROR_NULL_POINTER: return "null pointer";
    case TOLVEX_ERROR_BAD_COUNT: return "negative count";
    case TOLVEX_ERROR_UNKNOWN_OBJECTIVE: return "unknown objective";
    case TOLVEX_ERROR_BAD_DIMENSION: return "dimension outside the objective's range";
    case TOLVEX_ERROR_INTERNAL: return "internal error";
    case TOLVEX_ERROR_BAD_ARGUMENT: return "invalid argument";
    case TOLVEX_ERROR_INTERRUPTED: return "interrupted";
    case TOLVEX_ERROR_IO: return "file could not be read or written";
    case TOLVEX_ERROR_CLOSED: return "the logged problem is closed";
    default: return "unknown status";
  }
}

const char *tolvex_version(void) { return TOLVEX_VERSION_STRING; }

// The suite is built with the core library, in the same TOLVEX_MATH mode.
#if defined(TOLVEX_MATH_PLATFORM)
const char *tolvex_math(void) { return "platform"; }
#else
const char *tolvex_math(void) { return "correct"; }
#endif

const char *tolvex_platform(void) {
  // Built by the first call and kept: initialisation of a function-local static is thread-safe,
  // and because the string is never changed afterwards, the pointer from c_str() stays valid
  // between calls.
  static const std::string text = [] {
#if defined(__x86_64__)
    std::string s = "x86-64";
#elif defined(__aarch64__)
    std::string s = "aarch64";
#else
    std::string s = "unknown architecture";
#endif
    s += std::string("; extended arithmetic: ") + tolvex::extended_arithmetic() + "; math: ";
#if defined(TOLVEX_MATH_PLATFORM)
    s += "the platform's libm";
#else
    // The widest instruction set is asked about first, because a processor with AVX-512 generally
    // passes the AVX2 test as well and would then be reported as four-lane.
    if (tolvex::math::cpu_supports_avx512()) {
      s += "LLVM's cos, sin and exp, eight-lane AVX-512 kernels, powers with FMA";
    } else if (tolvex::math::cpu_supports_avx2_and_fma()) {
      s += "LLVM's cos, sin and exp, four-lane AVX2 kernels, powers with FMA";
    } else {
      s += "the portable cos, sin and exp, scalar kernels, powers ";
      s += tolvex::math::cpu_supports_fma() ? "with FMA" : "without FMA";
    }
#endif
    return s;
  }();
  return text.c_str();
}

const tolvex_objective *tolvex_objective_at(int index) {
  // The index counts from 0 while objective numbers count from 1: index 0 is F1 and 18 is F19.
  // tolvex_plan_check relies on the null for its range check, passing number - 1.
  if (index < 0 || index >= TOLVEX_OBJECTIVE_COUNT) return nullptr;
  return &kEntries[index].info;
}

// Takes a label in any case, or an exported name in its exact case with or without "Double_" in
// front: "f4", "Shifted_Rastrigin" and "Double_Shifted_Rastrigin" all give F4, "shifted_rastrigin"
// gives null. Nothing is trimmed here; the list parser does that before calling.
const tolvex_objective *tolvex_find(const char *label_or_name) {
  if (label_or_name == nullptr) return nullptr;
  for (const Entry &e : kEntries) {
    const char *name = e.info.name;
    // strncmp stops at a terminator, so label_or_name + 7 is reached only when the seven
    // characters of the prefix are really there.
    if (equal_ignoring_case(label_or_name, e.info.label) || std::strcmp(label_or_name, name) == 0 ||
        (std::strncmp(label_or_name, "Double_", 7) == 0 && std::strcmp(label_or_name + 7, name) == 0)) {
      return &e.info;
    }
  }
  return nullptr;
}

// Either precision of an objective leads to the same row, so the result does not tell which of the
// two functions was passed.
const tolvex_objective *tolvex_find_function(const void *function) {
  if (function == nullptr) return nullptr;
  for (const Entry &e : kEntries) {
    if (reinterpret_cast<const void *>(e.info.extended) == function ||
        reinterpret_cast<const void *>(e.info.twin) == function) {
      return &e.info;
    }
  }
  return nullptr;
}

// x_out needs room for n doubles. It is written only after all checks have passed, so a failed
// call leaves it as it was.
int tolvex_optimum(const tolvex_objective *objective, int n, double *x_out) {
  const Entry *e = entry_of(objective);
  // entry_of gives nullptr both for a null objective and for one that is not a row of the table;
  // the argument itself tells the two cases apart.
  if (e == nullptr) return objective == nullptr ? TOLVEX_ERROR_NULL_POINTER : TOLVEX_ERROR_UNKNOWN_OBJECTIVE;
  // The lower limit differs by row: F12 to F14 start at 4 and F16 at 2, so n = 3 is refused for
  // F12 but accepted for F16.
  if (n < e->info.min_dimension || n > e->info.max_dimension) return TOLVEX_ERROR_BAD_DIMENSION;
  if (x_out == nullptr && n > 0) return TOLVEX_ERROR_NULL_POINTER;
  if (e->component == nullptr) {
    for (int i = 0; i < n; ++i) x_out[i] = e->info.shift[i];
    return TOLVEX_OK;
  }
  // The inverse of the split: a component that goes to E (where the f10
  // kernel is 0 at 0) is 0; the k-th that goes to O is the shifted
  // component's own entry k.
  const tolvex::hybrid::Split &split = tolvex::hybrid::split_of(e->info.number);
  const int m = tolvex::hybrid::minor_count(n, split);
  int k = 0;
  // Only the chosen branch is evaluated, so k advances just for components that go to O and lags
  // behind j. If one of four components goes to E, the other three receive component[0], [1] and
  // [2] in order, wherever the zero falls.
  for (int j = 0; j < n; ++j) x_out[j] = tolvex::hybrid::goes_to_even(j, m, split) ? 0.0 : e->component[k++];
  return TOLVEX_OK;
}

// The value is computed rather than taken from the bias, so it comes from the same extended
// function as the values from which Run::error_of subtracts it.
int tolvex_optimum_value(const tolvex_objective *objective, int n, long double *value_out) {
  if (value_out == nullptr) return TOLVEX_ERROR_NULL_POINTER;
  // The array has a fixed size, and what bounds the writes is the row's max_dimension, checked in
  // tolvex_optimum. No row may therefore have a max_dimension above TOLVEX_MAX_DIMENSION.
  double x[TOLVEX_MAX_DIMENSION];
  int status = tolvex_optimum(objective, n, x);
  if (status != TOLVEX_OK) return status;
  *value_out = objective->extended(n, x);
  return TOLVEX_OK;
}

}  // extern "C"

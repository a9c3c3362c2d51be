// Writes the golden regression vectors: inputs and results of every exported
// function, bit for bit, from the library as built.
//
//   build/release/tolvex_gen_golden > tests/golden/vectors.txt
//
// The file exists to catch any refactor, compiler or flag change that moves a
// single bit. Regenerate it only when a change of results is intended, and
// say why in the commit.
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "catalog.h"
#include "shortest.h"
#include "splitmix64.h"

using namespace tolvex::catalog;

namespace {

using Rng = tolvex::SplitMix64;

// The order matters: make_input draws from one shared generator, so adding, removing or moving a
// kind changes the random inputs of the cases that follow.
const char *const kKinds[] = {"optimum", "near", "wide", "huge", "nonfinite"};

// Starts from the given point and perturbs or replaces it by kind. "optimum" matches no branch, so
// the point comes back unchanged and no random number is drawn.
std::vector<double> make_input(const std::string &kind, const std::vector<double> &optimum, Rng &rng) {
  std::vector<double> x = optimum;
  const int n = static_cast<int>(x.size());
  if (kind == "near") {
    for (double &v : x) v += 1e-6 * (rng.unit() - 0.5);
  } else if (kind == "wide") {
    for (double &v : x) v = 200.0 * rng.unit() - 100.0;
  } else if (kind == "huge") {
    // With unit() between 0 and 1 the exponent runs from 100 to 308: each entry is still a finite
    // double, but squaring one above about 1.3e154 overflows double.
    for (double &v : x) v = (rng.next() & 1 ? -1.0 : 1.0) * std::pow(10.0, 100.0 + 208.0 * rng.unit());
  } else if (kind == "nonfinite") {
    for (double &v : x) v = 200.0 * rng.unit() - 100.0;
    const double specials[] = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                               -std::numeric_limits<double>::infinity()};
    // Only one entry becomes NaN or an infinity; the rest stay ordinary, so the result shows how a
    // single bad coordinate spreads. The guard avoids a modulo by zero.
    if (n > 0) x[rng.next() % n] = specials[rng.next() % 3];
  }
  return x;
}

std::string decimal(double v) { return tolvex::shortest(v); }

struct Writer {
  int count = 0;
  std::string out;
  // Every record goes through here, which keeps count equal to the number of lines in out.
  void line(const char *function, int n, const char *kind, const char *result, const std::vector<double> &x) {
    out += function;
    out += ' ' + std::to_string(n) + ' ' + kind + ' ' + result;
    for (double v : x) out += ' ' + decimal(v);
    out += '\n';
    ++count;
  }
  void extended(const char *function, int n, const char *kind, long double v, const std::vector<double> &x) {
    // Hexadecimal output is exact, so a one-bit change shows. Even a 113-bit long double needs at
    // most 40 characters.
    char text[48];
    std::snprintf(text, sizeof text, "%La", v);
    line(function, n, kind, text, x);
  }
  void twin(const char *function, int n, const char *kind, double v, const std::vector<double> &x) {
    char text[48];
    std::snprintf(text, sizeof text, "%a", v);
    line(function, n, kind, text, x);
  }
};

}  // namespace

int main() {
  // Records are buffered because the header, printed first, states their count.
  Writer w;
  Rng rng{20261222};
  const std::vector<int> dims = {0, 1, 2, 3, 4, 5, 7, 8, 10, 33, 100};

  for (const ObjectiveInfo &o : objectives()) {
    std::string twin_name = std::string("Double_") + o.name;
    // An objective with min_n 0 gets 1 input at n = 0, 10 x 5 at the other sizes and 1 at 1000: 52
    // inputs, 104 lines.
    for (int n : dims) {
      if (n < o.min_n) continue;
      for (const char *kind : kKinds) {
        // At n = 0 each kind would give the same empty input, so one line is enough.
        if (n == 0 && std::string(kind) != "optimum") continue;
        std::vector<double> x = make_input(kind, optimum_point(o.label, n), rng);
        // Both precisions get the same x, so their lines can be compared directly.
        w.extended(o.name, n, kind, o.extended(n, x.data()), x);
        w.twin(twin_name.c_str(), n, kind, o.twin(n, x.data()), x);
      }
    }
    std::vector<double> x = make_input("wide", optimum_point(o.label, 1000), rng);
    w.extended(o.name, 1000, "wide", o.extended(1000, x.data()), x);
    w.twin(twin_name.c_str(), 1000, "wide", o.twin(1000, x.data()), x);
  }
  for (const KernelInfo &k : kernels()) {
    for (int n : dims) {
      if (n < k.min_n) continue;
      for (const char *kind : kKinds) {
        if (n == 0 && std::string(kind) != "optimum") continue;
        // Kernels start from the zero vector, so "optimum" here means all zeros and "near" means
        // tiny values around zero.
        std::vector<double> x = make_input(kind, std::vector<double>(n, 0.0), rng);
        w.extended(k.name, n, kind, k.function(n, x.data()), x);
      }
    }
    std::vector<double> x = make_input("wide", std::vector<double>(1000, 0.0), rng);
    w.extended(k.name, 1000, "wide", k.function(1000, x.data()), x);
  }
  for (const char *kind : kKinds) {
    for (int repeat = 0; repeat < 4; ++repeat) {
      std::vector<double> x = make_input(kind, {0.0, 0.0}, rng);
      w.extended("f_10", 2, kind, f_10(x[0], x[1]), x);
    }
  }

#if defined(TOLVEX_MATH_PLATFORM)
  // The macro changes only the file name quoted in the header, not which cases are written.
  const char *file = "vectors_platform.txt (a TOLVEX_MATH=platform build, glibc 2.36 on a CPU with FMA)";
#else
  const char *file = "vectors.txt";
#endif
  std::printf(
      "# tolvex golden vectors: %d cases, every exported function.\n"
      "# Written by tools/gen_golden.cpp: build/release/tolvex_gen_golden > tests/golden/%s\n"
      "# Each line: function n kind result x[0] .. x[n-1] (for f_10: a b).\n"
      "# result: %%La for long double results, %%a for the Double_ twins; inputs in shortest\n"
      "# round-trip decimal. Regenerate only when a change of results is intended.\n",
      w.count, file);
  std::fputs(w.out.c_str(), stdout);
  return 0;
}

// Writes the thirteen shift vectors of tolvex as a C++ source file.
//
//   tolvex_gen_shift_vectors > src/tolvex/shift_vectors.cpp
//
// The output is the benchmark's definition for every user: regenerate it only
// on purpose, together with the fingerprint pinned in tests/test_tables.cpp.
//
// Each vector holds 1000 entries inside its bounds, spread evenly: the range
// is cut into 1000 equal strata, every stratum holds exactly one entry (the
// pinned entries occupy their own strata), and the strata are dealt to the
// positions by a seeded shuffle so that every prefix is spread too. Entries of
// the 7-digit vectors are the doubles nearest to decimals of 7 significant
// digits. griewank is ackley scaled by 20, one double multiplication.
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "splitmix64.h"

namespace {

constexpr int kLength = 1000;

struct VectorRule {
  const char *name;
  double lo;
  double hi;
  bool seven_digits;
  // Entries 0, 1, 2 and 999, fixed by the benchmark's definition.
  std::array<double, 4> pinned;
};

const VectorRule kVectors[] = {
    {"sphere", -100, 100, false,
     {97.24993590965357, 77.06098501613457, -19.03114880399589, -52.37253286863172}},
    {"schwefel", -100, 0, false,
     {-26.887898840676314, -4.909030414547971, -56.826025406333336, -99.9569896430567}},
    {"rosenbrock", -90, 90, false,
     {-75.42752833631761, -35.73170156618568, -57.595644049928964, 85.15693733816968}},
    {"rastrigin", -5, 5, false,
     {3.8465943598559065, 4.323622057438314, -2.8216293695413466, -4.98355304166747}},
    {"griewank", -600, 600, false,
     {540.1551421766105, -322.63378371085463, 128.2111002501439, 549.8571514888881}},
    {"ackley", -30, 30, false,
     {27.007757108830525, -16.13168918554273, 6.410555012507196, 27.492857574444407}},
    {"f7", -5, 5, true, {3.699709, 4.351871, -3.963818, -1.370547}},
    {"f8", -32, 32, true, {-7.704335, 5.358916, -25.79697, -30.42336}},
    {"f9", -50, 50, true, {-11.39197, 36.7457, -16.14138, 39.53202}},
    {"f10", -7, 7, true, {-6.57174, -2.569351, -4.693453, 3.665764}},
    {"f11", -50, 50, true, {18.87532, -19.06411, -33.4045, -8.061973}},
    {"f15", -5, 5, true, {3.30786, 0.8655789, 2.667253, 1.663338}},
    {"f19", -5, 5, true, {-3.592822, -2.433843, 3.396891, 3.680312}},
};

constexpr int kPinnedIndex[4] = {0, 1, 2, kLength - 1};

struct Rng : tolvex::SplitMix64 {
  // Uniform in the open interval (0, 1).
  double open_unit() { return (static_cast<double>(next() >> 11) + 0.5) * 0x1p-53; }
  int below(int bound) { return static_cast<int>(next() % static_cast<std::uint64_t>(bound)); }
};

std::uint64_t seed_for(const char *name) {
  std::uint64_t h = 0xCBF29CE484222325ULL;  // FNV-1a
  for (const char *c = name; *c != '\0'; ++c) {
    h = (h ^ static_cast<unsigned char>(*c)) * 0x100000001B3ULL;
  }
  return h ^ 0x746F6C7665780001ULL;
}

[[noreturn]] void fail(const std::string &what) {
  std::fprintf(stderr, "gen_shift_vectors: %s\n", what.c_str());
  std::exit(1);
}

double round_to_seven_digits(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6e", v);
  return std::strtod(text, nullptr);
}

std::vector<double> generate(const VectorRule &rule) {
  Rng rng{{seed_for(rule.name)}};
  const double width = rule.hi - rule.lo;

  std::vector<bool> taken(kLength, false);
  for (double p : rule.pinned) {
    int stratum = static_cast<int>(std::floor((p - rule.lo) / width * kLength));
    taken[std::min(std::max(stratum, 0), kLength - 1)] = true;
  }
  std::vector<int> strata;
  for (int k = 0; k < kLength; ++k) {
    if (!taken[k]) strata.push_back(k);
  }
  for (int i = static_cast<int>(strata.size()) - 1; i > 0; --i) {
    std::swap(strata[i], strata[rng.below(i + 1)]);
  }

  std::vector<double> v(kLength);
  std::size_t next_stratum = 0;
  for (int i = 0; i < kLength; ++i) {
    if (i <= 2 || i == kLength - 1) continue;
    double u = (strata[next_stratum++] + rng.open_unit()) / kLength;
    double value = rule.lo + width * u;
    v[i] = rule.seven_digits ? round_to_seven_digits(value) : value;
  }
  for (int j = 0; j < 4; ++j) v[kPinnedIndex[j]] = rule.pinned[j];
  return v;
}

void check(const VectorRule &rule, const std::vector<double> &v) {
  for (int i = 0; i < kLength; ++i) {
    if (!(v[i] >= rule.lo && v[i] <= rule.hi)) fail(std::string(rule.name) + ": entry out of bounds");
    if (rule.hi == 0 && !(v[i] < 0)) fail(std::string(rule.name) + ": entry not negative");
    if (rule.seven_digits && round_to_seven_digits(v[i]) != v[i]) {
      fail(std::string(rule.name) + ": entry has more than 7 significant digits");
    }
  }
}

std::string shortest(double v, bool seven_digits) {
  char text[40];
  if (seven_digits) {
    std::snprintf(text, sizeof text, "%.7g", v);
    return text;
  }
  auto result = std::to_chars(text, text + sizeof text, v);
  return std::string(text, result.ptr);
}

}  // namespace

int main() {
  std::vector<std::vector<double>> all;
  for (const VectorRule &rule : kVectors) all.push_back(generate(rule));

  // griewank = 20 x ackley, one rounding; the pinned griewank entries are the
  // same products written with 16-17 digits and must agree to 3e-13.
  const std::vector<double> &ack = all[5];
  std::vector<double> &grie = all[4];
  for (int i = 0; i < kLength; ++i) {
    double scaled = 20.0 * ack[i];
    bool pinned = i <= 2 || i == kLength - 1;
    if (pinned) {
      if (std::fabs(static_cast<long double>(grie[i]) - 20.0L * ack[i]) >= 3e-13L) {
        fail("pinned griewank entry is not 20 x ackley");
      }
    } else {
      grie[i] = scaled;
    }
  }

  std::printf(
      "// The thirteen shift vectors of tolvex, 1000 doubles each.\n"
      "// Written by tools/gen_shift_vectors.cpp; do not edit by hand. These values\n"
      "// define the benchmark for every user: regenerating them is a deliberate\n"
      "// act that also updates the fingerprint pinned by the table tests.\n"
      "#include \"tolvex.h\"\n");
  for (std::size_t k = 0; k < all.size(); ++k) {
    check(kVectors[k], all[k]);
    std::printf("\ndouble %s[TOLVEX_MAX_DIMENSION] = {\n", kVectors[k].name);
    for (int i = 0; i < kLength; ++i) {
      std::printf("%s%s,%s", i % 4 == 0 ? "    " : "", shortest(all[k][i], kVectors[k].seven_digits).c_str(),
                  i % 4 == 3 ? "\n" : " ");
    }
    std::printf("};\n");
  }
  return 0;
}

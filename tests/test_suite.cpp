// libtolvex_suite: the registry against the library, and batch evaluation.
#include <cstring>
#include <cmath>
#include <thread>

#include "support.h"
#include "tolvex/suite.hpp"
#include "tolvex/version.h"

using namespace tolvex_test;

namespace {
using SuiteTables = TableGuard;

// Gives the dimensions from a fixed sample that an objective accepts. With min_dimension 4, for
// example, 1, 2 and 3 drop out and 4, 5, 7, 10, 50, 999 and 1000 remain. The two largest sit just
// below and on the limit of 1000.
std::vector<int> dimensions_of(const tolvex_objective &o) {
  std::vector<int> out;
  for (int n : {1, 2, 3, 4, 5, 7, 10, 50, 999, 1000}) {
    if (n >= o.min_dimension) out.push_back(n);
  }
  return out;
}
}  // namespace

// Walks the registry and the support library's own list side by side, so both must keep the same
// order. Positions count from 0 and numbers from 1: F1 is at 0, F19 at 18.
TEST(Registry, ListsTheNineteenObjectivesInOrder) {
  // Fatal on purpose: the loops in this file use the literal 19, so a changed count has to stop
  // here first.
  ASSERT_EQ(TOLVEX_OBJECTIVE_COUNT, 19);
  for (int i = 0; i < 19; ++i) {
    const tolvex_objective *o = tolvex_objective_at(i);
    const ObjectiveInfo &expected = objectives()[i];
    // Must stop the test on null, since the following lines read through the pointer.
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->number, i + 1);
    EXPECT_STREQ(o->label, expected.label);
    EXPECT_STREQ(o->name, expected.name);
    EXPECT_EQ(o->extended, expected.extended);
    EXPECT_EQ(o->twin, expected.twin);
    // The support list may give a minimum below 1; the registry raises it to 1, so a min_n of 0 is
    // expected as 1.
    EXPECT_EQ(o->min_dimension, std::max(expected.min_n, 1));
    EXPECT_EQ(o->max_dimension, 1000);
    EXPECT_LE(o->domain_lower, o->optimum_lower) << o->label;  // the domain holds the region
    EXPECT_GE(o->domain_upper, o->optimum_upper) << o->label;
  }
  // One step outside either end gives null, which callers can use to find the end of the list.
  EXPECT_EQ(tolvex_objective_at(-1), nullptr);
  EXPECT_EQ(tolvex_objective_at(19), nullptr);
  EXPECT_STREQ(tolvex_version(), TOLVEX_VERSION_STRING);
}

// The lookups must return the registry's own entry, so pointers are compared and not fields. F4
// sits at index 3.
TEST(Registry, LookupByLabelNameOrFunction) {
  const tolvex_objective *f4 = tolvex_objective_at(3);
  // A label matches in either case, and a name matches with or without its Double_ prefix.
  for (const char *key : {"F4", "f4", "Shifted_Rastrigin", "Double_Shifted_Rastrigin"}) {
    EXPECT_EQ(tolvex_find(key), f4) << key;
  }
  // Near misses: numbers just outside 1 to 19, an empty key, a name in the wrong case (names,
  // unlike labels, are case-sensitive), the prefix alone, and f_10, which is an exported function
  // but no objective.
  for (const char *key : {"F0", "F20", "", "Shifted_rastrigin", "Double_", "f_10", "sphere"}) {
    EXPECT_EQ(tolvex_find(key), nullptr) << key;
  }
  EXPECT_EQ(tolvex_find(nullptr), nullptr);
  // Either precision's address leads to the same entry; an exported function that is not a
  // registered objective gives null.
  EXPECT_EQ(tolvex_find_function(reinterpret_cast<const void *>(Shifted_Rastrigin)), f4);
  EXPECT_EQ(tolvex_find_function(reinterpret_cast<const void *>(Double_Shifted_Rastrigin)), f4);
  EXPECT_EQ(tolvex_find_function(reinterpret_cast<const void *>(f_BohachevskyNoDesplazamiento)), nullptr);
  // The C++ wrapper throws where the C lookup returns null.
  EXPECT_THROW(tolvex::find("F99"), tolvex::Error);
  EXPECT_EQ(tolvex::find("F19").name(), "f_Hybrid_19new");
}

// Checks the optimum in three independent ways: the point against a separate construction, the
// reported value against a direct evaluation at that point, and that value against the bias. All
// three are exact, without a tolerance.
TEST(Registry, OptimumIsWhereTheValueIsTheBiasOrZero) {
  for (int i = 0; i < 19; ++i) {
    const tolvex_objective &o = *tolvex_objective_at(i);
    for (int n : dimensions_of(o)) {
      std::vector<double> x(n);
      ASSERT_EQ(tolvex_optimum(&o, n, x.data()), TOLVEX_OK);
      // The same point as a construction written independently, per position.
      EXPECT_EQ(x, optimum_point(o.label, n)) << o.label << " n=" << n;
      // The optimum has to lie in its own declared region, bounds included, at every coordinate.
      for (double v : x) ASSERT_TRUE(v >= o.optimum_lower && v <= o.optimum_upper) << o.label;
      long double value;
      ASSERT_EQ(tolvex_optimum_value(&o, n, &value), TOLVEX_OK);
      EXPECT_TRUE(same_bits(value, o.extended(n, x.data())));
      // F19 with n <= 3 keeps an empty Schwefel 2.22 part, which is 1.
      long double expected = (std::string(o.label) == "F19" && n <= 3) ? 1.0L : static_cast<long double>(o.bias);
      EXPECT_TRUE(same_bits(value, expected)) << o.label << " n=" << n;
    }
  }
}

// Passes only if the optimum is taken from the tables at the time of the call. A copy cached
// before the write to sphere[0] would still hold the old shift and fail.
TEST_F(SuiteTables, OptimumFollowsTheTables) {
  sphere[0] = 12.5;  // F1 reads it for x[0]; F12's sphere part for O[0] = x[1]
  const tolvex_objective *f1 = tolvex_find("F1");
  const tolvex_objective *f12 = tolvex_find("F12");
  std::vector<double> x(8);
  ASSERT_EQ(tolvex_optimum(f1, 8, x.data()), TOLVEX_OK);
  EXPECT_EQ(x[0], 12.5);
  // The objective reads the same changed entry, so point and shift still cancel and only F1's bias
  // of -450 is left.
  EXPECT_TRUE(same_bits(f1->extended(8, x.data()), -450.0L));
  ASSERT_EQ(tolvex_optimum(f12, 8, x.data()), TOLVEX_OK);
  EXPECT_EQ(x[1], 12.5);
  long double value;
  ASSERT_EQ(tolvex_optimum_value(f12, 8, &value), TOLVEX_OK);
  EXPECT_TRUE(same_bits(value, 0.0L));
}

TEST(Registry, OptimumRejectsBadArguments) {
  double x[4];
  EXPECT_EQ(tolvex_optimum(nullptr, 4, x), TOLVEX_ERROR_NULL_POINTER);
  // A field-by-field copy is refused: an objective is known by its address in the registry, not by
  // its contents.
  tolvex_objective fake = *tolvex_objective_at(0);
  EXPECT_EQ(tolvex_optimum(&fake, 4, x), TOLVEX_ERROR_UNKNOWN_OBJECTIVE);
  EXPECT_EQ(tolvex_optimum(tolvex_find("F12"), 3, x), TOLVEX_ERROR_BAD_DIMENSION);
  // The buffer holds only 4 values, so the dimension must be rejected before anything is written.
  EXPECT_EQ(tolvex_optimum(tolvex_find("F1"), 1001, x), TOLVEX_ERROR_BAD_DIMENSION);
  EXPECT_EQ(tolvex_optimum(tolvex_find("F1"), 4, nullptr), TOLVEX_ERROR_NULL_POINTER);
  EXPECT_EQ(tolvex_optimum_value(tolvex_find("F1"), 4, nullptr), TOLVEX_ERROR_NULL_POINTER);
}

// Single calls, made serially, are the reference; each batch must reproduce them bit for bit
// whatever the thread count, in both precisions.
TEST(Batch, EqualsSingleCallsForEveryThreadCount) {
  for (int i = 0; i < 19; ++i) {
    const tolvex_objective &o = *tolvex_objective_at(i);
    for (int n : {o.min_dimension, 10, 100}) {
      // 3001 points leave one over when divided among 2, 3 or 8 threads, which exercises uneven
      // shares. At n = 100 the count drops to 700, still 70000 coordinates.
      const std::int64_t m = n == 100 ? 700 : 3001;
      std::vector<double> points = random_point(static_cast<int>(m) * n, -100, 100, 77 + n);
      // Index 5 counts coordinates, not points: it falls in point 5 when n = 1, but in point 0
      // when n = 10.
      points[5] = std::nan("");  // a NaN point too
      std::vector<double> single(m);
      std::vector<long double> single_ext(m);
      for (std::int64_t k = 0; k < m; ++k) {
        // Points lie one after another, n coordinates each, so point k starts at k * n.
        single[k] = o.twin(n, points.data() + k * n);
        single_ext[k] = o.extended(n, points.data() + k * n);
      }
      for (int threads : {1, 2, 3, 8, 0}) {
        std::vector<double> out(m);
        std::vector<long double> out_ext(m);
        ASSERT_EQ(tolvex_batch_double(&o, n, m, points.data(), out.data(),
                                      threads),
                  TOLVEX_OK);
        ASSERT_EQ(tolvex_batch_extended(&o, n, m, points.data(),
                                        out_ext.data(), threads),
                  TOLVEX_OK);
        for (std::int64_t k = 0; k < m; ++k) {
          // Bits are compared because the NaN point may give a NaN result, and a NaN is unequal to
          // itself under ==.
          ASSERT_TRUE(same_bits(out[k], single[k])) << o.label << " n=" << n << " threads=" << threads;
          ASSERT_TRUE(same_bits(out_ext[k], single_ext[k])) << o.label << " n=" << n << " threads=" << threads;
        }
      }
    }
  }
}

// Six callers issue the same batch at once, and each must get the result of the single-threaded
// run made beforehand.
TEST(Batch, ConcurrentCallersShareThePool) {
  const tolvex::Objective f4 = tolvex::find("F4");
  std::vector<double> points = random_point(20000 * 10, -5, 5, 3);
  const std::vector<double> expected = f4.batch(10, points, 1);
  std::vector<std::thread> callers;
  // Ints and not bools: vector<bool> packs its elements into shared words, so threads writing
  // neighbouring flags would race. Here each thread writes its own element.
  std::vector<int> ok(6, 0);
  for (int t = 0; t < 6; ++t) {
    // t is captured by value because the loop changes it while the threads run; the rest is shared
    // by reference and outlives them.
    callers.emplace_back([&, t] { ok[t] = f4.batch(10, points, 0) == expected ? 1 : 0; });
  }
  // The flags may be read only after every caller has been joined.
  for (std::thread &c : callers) c.join();
  EXPECT_EQ(ok, std::vector<int>(6, 1));
}

TEST(Batch, InvalidArgumentsGiveErrorCodes) {
  const tolvex_objective *f1 = tolvex_objective_at(0);
  const tolvex_objective copy = *f1;  // the same fields, but not the registry's entry
  // Four coordinates serve as one point at n = 4 or as two points at n = 2, which fills both slots
  // of out in the last case.
  double point[4] = {0};
  double out[2];
  // Each row spoils one argument of a valid call. The row that passes the address of point as an
  // objective needs the check to compare addresses without reading fields through it. With m = 0,
  // null points and output are accepted.
  struct {
    const tolvex_objective *function;
    int n;
    std::int64_t m;
    const double *points;
    double *out;
    int threads;
    int expected;
  } cases[] = {
      {nullptr, 4, 1, point, out, 0, TOLVEX_ERROR_NULL_POINTER},
      {&copy, 4, 1, point, out, 0, TOLVEX_ERROR_UNKNOWN_OBJECTIVE},
      {reinterpret_cast<const tolvex_objective *>(point), 4, 1, point, out, 0, TOLVEX_ERROR_UNKNOWN_OBJECTIVE},
      {f1, 4, -1, point, out, 0, TOLVEX_ERROR_BAD_COUNT},
      {f1, 4, 1, point, out, -2, TOLVEX_ERROR_BAD_COUNT},
      {f1, 4, 1, nullptr, out, 0, TOLVEX_ERROR_NULL_POINTER},
      {f1, 4, 1, point, nullptr, 0, TOLVEX_ERROR_NULL_POINTER},
      {f1, 0, 1, point, out, 0, TOLVEX_ERROR_BAD_DIMENSION},
      {f1, 1001, 1, point, out, 0, TOLVEX_ERROR_BAD_DIMENSION},
      {tolvex_find("F12"), 3, 1, point, out, 0, TOLVEX_ERROR_BAD_DIMENSION},
      {f1, 4, 0, nullptr, nullptr, 0, TOLVEX_OK},  // nothing to do
      {f1, 2, 2, point, out, 0, TOLVEX_OK},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(tolvex_batch_double(c.function, c.n, c.m, c.points, c.out, c.threads), c.expected)
        << tolvex_status_message(c.expected);
  }
  EXPECT_STREQ(tolvex_status_message(TOLVEX_ERROR_UNKNOWN_OBJECTIVE), "unknown objective");
}

TEST(Optimiser, DifferentialEvolutionSolvesF1AtDimensionTenWithinItsDefaultBudget) {
  // Zeroed settings ask for the defaults: budget and parameters stay 0 here, and the run itself
  // fills them in.
  tolvex_run_settings settings{};
  settings.objective = 1;
  settings.dimension = 10;
  settings.optimiser = TOLVEX_OPTIMISER_DE;
  settings.master_seed = 2026;
  tolvex_run_result record;
  ASSERT_EQ(tolvex_run(&settings, &record, nullptr), TOLVEX_OK);
  // The budget of 0 became 100000 evaluations at n = 10, and the run uses all of them.
  EXPECT_EQ(record.evaluations, 100000);
  EXPECT_LT(record.best_error, 1e-8);
  // The trace improves strictly and ends at the last evaluation.
  ASSERT_GE(record.trace_length, 2);
  // Evaluation numbers rise at every entry. The error must fall at every entry but the last, which
  // closes the trace at the final evaluation and may only repeat the best error so far.
  for (std::int64_t k = 1; k < record.trace_length; ++k) {
    EXPECT_GT(record.trace[k].evaluation, record.trace[k - 1].evaluation);
    if (k + 1 < record.trace_length) EXPECT_LT(record.trace[k].best_error, record.trace[k - 1].best_error);
  }
  EXPECT_EQ(record.trace[record.trace_length - 1].evaluation, record.evaluations);
  EXPECT_EQ(record.trace[record.trace_length - 1].best_error, record.best_error);
  // The record is released last, because the checks above read its trace.
  tolvex_run_free(&record);
}

// Equal settings must give the same trace bit for bit, and changing the repetition alone must
// change the result.
TEST(Optimiser, RunsAreDeterminedByTheirIdentity) {
  for (int optimiser : {TOLVEX_OPTIMISER_DE, TOLVEX_OPTIMISER_RANDOM}) {
    tolvex_run_settings settings{};
    settings.objective = 14;
    settings.dimension = 8;
    settings.repetition = 2;
    settings.optimiser = optimiser;
    settings.budget = 3000;
    settings.master_seed = 99;
    tolvex_run_result a, b, other;
    ASSERT_EQ(tolvex_run(&settings, &a, nullptr), TOLVEX_OK);
    ASSERT_EQ(tolvex_run(&settings, &b, nullptr), TOLVEX_OK);
    settings.repetition = 3;
    ASSERT_EQ(tolvex_run(&settings, &other, nullptr), TOLVEX_OK);
    // Fatal on a mismatch, because the loop indexes both traces with a's length.
    ASSERT_EQ(a.trace_length, b.trace_length);
    for (std::int64_t k = 0; k < a.trace_length; ++k) {
      EXPECT_EQ(a.trace[k].evaluation, b.trace[k].evaluation);
      EXPECT_TRUE(same_bits(a.trace[k].best_error, b.trace[k].best_error));
    }
    EXPECT_FALSE(same_bits(a.best_error, other.best_error));  // another repetition, another stream
    tolvex_run_free(&a);
    tolvex_run_free(&b);
    tolvex_run_free(&other);
  }
}

TEST(Optimiser, InvalidSettingsAndInterruption) {
  tolvex_run_result record;
  tolvex_run_settings settings{};
  settings.objective = 1;
  settings.dimension = 5;
  settings.optimiser = TOLVEX_OPTIMISER_DE;
  EXPECT_EQ(tolvex_run(nullptr, &record, nullptr), TOLVEX_ERROR_NULL_POINTER);
  EXPECT_EQ(tolvex_run(&settings, nullptr, nullptr), TOLVEX_ERROR_NULL_POINTER);
  // Each row changes the valid base settings to reach one refusal: objectives just outside 1 to
  // 19, F12 below its minimum dimension, an unknown optimiser, a negative budget, and a population
  // of 3, too small for this optimiser.
  const struct {
    int objective, dimension, optimiser;
    std::int64_t budget;
    int population;
    int expected;
  } cases[] = {
      {0, 5, TOLVEX_OPTIMISER_DE, 0, 0, TOLVEX_ERROR_UNKNOWN_OBJECTIVE},
      {20, 5, TOLVEX_OPTIMISER_DE, 0, 0, TOLVEX_ERROR_UNKNOWN_OBJECTIVE},
      {12, 3, TOLVEX_OPTIMISER_DE, 0, 0, TOLVEX_ERROR_BAD_DIMENSION},
      {1, 5, 99, 0, 0, TOLVEX_ERROR_BAD_ARGUMENT},
      {1, 5, TOLVEX_OPTIMISER_DE, -5, 0, TOLVEX_ERROR_BAD_ARGUMENT},
      {1, 5, TOLVEX_OPTIMISER_DE, 100, 3, TOLVEX_ERROR_BAD_ARGUMENT},
  };
  for (const auto &c : cases) {
    // A fresh copy for each row keeps one row's bad value from leaking into the next.
    tolvex_run_settings s = settings;
    s.objective = c.objective;
    s.dimension = c.dimension;
    s.optimiser = c.optimiser;
    s.budget = c.budget;
    // This optimiser takes its population from parameter 0, where 0 means the default.
    s.parameters[0] = c.population;
    EXPECT_EQ(tolvex_run(&s, &record, nullptr), c.expected) << c.objective << " " << c.dimension;
  }
  // The flag is already set when the run starts, so a valid run must end with the interruption
  // code and not with success.
  const int stop = 1;
  EXPECT_EQ(tolvex_run(&settings, &record, &stop), TOLVEX_ERROR_INTERRUPTED);
}

// The evolution strategies solve the sphere: F1 at n = 10 below 1e-8 within
// 20000 evaluations in each of 25 repetitions, with the default parameters;
// and the population's default is 4 + floor(3 ln n).
TEST(Optimiser, TheEvolutionStrategiesSolveTheSphere) {
  for (const char *name : {"cmaes", "sep-cmaes"}) {
    const tolvex_optimiser *o = tolvex_find_optimiser(name);
    ASSERT_NE(o, nullptr);
    for (int repetition = 0; repetition < 25; ++repetition) {
      // Filled by position: objective, dimension, repetition, optimiser, budget, master seed. The
      // parameters that follow are zero and so take their defaults.
      tolvex_run_settings s{1, 10, repetition, o->id, 20000, 1};
      tolvex_run_result r{};
      ASSERT_EQ(tolvex_run(&s, &r, nullptr), TOLVEX_OK);
      EXPECT_LT(r.best_error, 1e-8) << name << " repetition " << repetition;
      tolvex_run_free(&r);
    }
    // Parameters are found by name, since their position depends on the optimiser. The next check
    // keeps a negative index from being used as a subscript.
    const int population = tolvex_find_parameter(o, "population");
    ASSERT_GE(population, 0);
    // 3 ln n crosses an integer between n = 2 and 3, 7 and 8, 1000's 20.7.
    for (const auto &[n, lambda] : {std::pair{2, 6}, {3, 7}, {7, 9}, {8, 10}, {10, 10}, {100, 17}, {1000, 24}}) {
      // Resolving fills in the defaults without running anything. At n = 7, 3 ln 7 is 5.84, giving
      // 4 + 5 = 9; at n = 8 it is 6.24, giving 10.
      tolvex_run_settings s{1, n, 0, o->id, 100, 1}, resolved{};
      ASSERT_EQ(tolvex_run_settings_resolve(&s, &resolved), TOLVEX_OK);
      EXPECT_EQ(resolved.parameters[population], lambda) << name << " n = " << n;
    }
  }
}

// L-SHADE as published (Tanabe and Fukunaga 2014: every run on CEC 2014's
// shifted sphere and shifted Rastrigin at n = 10, 10000 n evaluations, ends
// at an error of 0): F1 and F4 (the shifted sphere and Rastrigin), and F6
// (the shifted Ackley), below 1e-8 in each of 5 repetitions, from a
// population of 18 n.
TEST(Optimiser, LshadeSolvesTheSphereAndRastriginAtTenDimensions) {
  const tolvex_optimiser *o = tolvex_find_optimiser("lshade");
  ASSERT_NE(o, nullptr);
  for (int objective : {1, 4, 6}) {
    for (int repetition = 0; repetition < 5; ++repetition) {
      tolvex_run_settings s{objective, 10, repetition, o->id, 100000, 1};
      tolvex_run_result r{};
      ASSERT_EQ(tolvex_run(&s, &r, nullptr), TOLVEX_OK);
      EXPECT_LT(r.best_error, 1e-8) << "F" << objective << " repetition " << repetition;
      tolvex_run_free(&r);
    }
  }
  // The default is checked at n = 30, away from the runs' n = 10, to show that it scales: 18 * 30
  // = 540.
  tolvex_run_settings s{1, 30, 0, o->id, 100, 1}, resolved{};
  ASSERT_EQ(tolvex_run_settings_resolve(&s, &resolved), TOLVEX_OK);
  EXPECT_EQ(resolved.parameters[tolvex_find_parameter(o, "population")], 540);
}

// SPSO 2011 as published (Zambrano-Bigiarini, Clerc and Rojas 2013: on CEC
// 2013's sphere at n = 10 every run ends at an error of 0): the shifted
// sphere below 1e-8 in each of 5 repetitions of 10000 n evaluations, from
// its swarm of 40 with 3 informants.
TEST(Optimiser, SpsoSolvesTheSphereAtTenDimensions) {
  const tolvex_optimiser *o = tolvex_find_optimiser("spso");
  ASSERT_NE(o, nullptr);
  for (int repetition = 0; repetition < 5; ++repetition) {
    tolvex_run_settings s{1, 10, repetition, o->id, 100000, 1};
    tolvex_run_result r{};
    ASSERT_EQ(tolvex_run(&s, &r, nullptr), TOLVEX_OK);
    EXPECT_LT(r.best_error, 1e-8) << "repetition " << repetition;
    tolvex_run_free(&r);
  }
  // At n = 30 the swarm is still 40, so this default does not grow with the dimension as L-SHADE's
  // population does.
  tolvex_run_settings s{1, 30, 0, o->id, 100, 1}, resolved{};
  ASSERT_EQ(tolvex_run_settings_resolve(&s, &resolved), TOLVEX_OK);
  EXPECT_EQ(resolved.parameters[tolvex_find_parameter(o, "swarm")], 40);
  EXPECT_EQ(resolved.parameters[tolvex_find_parameter(o, "informants")], 3);
}

// Far from its optimum F7's value overflows to infinity at n = 500, its error
// is recorded as the largest double, and the sum of improvements of that
// size is infinite: L-SHADE's memory must stay a number (a NaN memory of F
// never drew an F above 0, and the run never ended).
TEST(Optimiser, LshadeEndsWhereErrorsOverflow) {
  const tolvex_optimiser *o = tolvex_find_optimiser("lshade");
  // (Its product of |z_i| overflows at the search domain's corner, 10 from
  // a shift within 5 of 0 in every coordinate.)
  const tolvex_objective *f7 = tolvex_find("F7");
  const std::vector<double> corner(500, f7->domain_upper);
  // Guards the premise: if the corner gave a finite value, the run below could pass without
  // meeting an overflow.
  ASSERT_TRUE(std::isinf(f7->twin(500, corner.data()))) << "F7 no longer overflows: the test shows nothing";
  tolvex_run_settings s{7, 500, 0, o->id, 20000, 1};
  tolvex_run_result r{};
  ASSERT_EQ(tolvex_run(&s, &r, nullptr), TOLVEX_OK);
  // The full count shows that the run went on to its budget and stopped there.
  EXPECT_EQ(r.evaluations, 20000);
  EXPECT_TRUE(std::isfinite(r.best_error)) << r.best_error;
  tolvex_run_free(&r);
}

// The optimiser table: every entry found by either of its names, and run.
TEST(Optimiser, TheTableNamesAndRunsEveryOptimiser) {
  const struct {
    int id;
    const char *record_name, *cli_name;
    int runnable;
  } expected[] = {{TOLVEX_OPTIMISER_DE, "DE", "de", 1},
                  {TOLVEX_OPTIMISER_RANDOM, "RS", "random", 1},
                  {TOLVEX_OPTIMISER_USER, "user", "user", 0},
                  {TOLVEX_OPTIMISER_CMAES, "CMA-ES", "cmaes", 1},
                  {TOLVEX_OPTIMISER_SEP_CMAES, "sep-CMA-ES", "sep-cmaes", 1},
                  {TOLVEX_OPTIMISER_LSHADE, "L-SHADE", "lshade", 1},
                  {TOLVEX_OPTIMISER_SPSO, "SPSO-2011", "spso", 1}};
  int count = 0;
  // The table has no count of its own here; it is walked until the first null.
  for (; tolvex_optimiser_at(count) != nullptr; ++count) {
    const tolvex_optimiser *o = tolvex_optimiser_at(count);
    // Must come before the reads of expected[count], which has 7 rows; an eighth optimiser would
    // index past its end.
    ASSERT_LT(count, 7) << "a new optimiser: add it to this table";
    EXPECT_EQ(o->id, expected[count].id);
    EXPECT_STREQ(o->record_name, expected[count].record_name);
    EXPECT_STREQ(o->cli_name, expected[count].cli_name);
    EXPECT_EQ(o->runnable, expected[count].runnable);
    EXPECT_GT(std::strlen(o->description), 10u);
    // Both names must lead back to the very same entry, not to an equal copy.
    EXPECT_EQ(tolvex_find_optimiser(o->record_name), o);
    EXPECT_EQ(tolvex_find_optimiser(o->cli_name), o);
    tolvex_run_settings s{1, 2, 0, o->id, 200, 5};
    // Zeroed first because a refused run is inspected too: its evaluations must read 0, and the
    // record is then passed to the free call like the others.
    tolvex_run_result r{};
    // The user's own optimiser runs through a logged problem, never here.
    ASSERT_EQ(tolvex_run(&s, &r, nullptr), o->runnable ? TOLVEX_OK : TOLVEX_ERROR_BAD_ARGUMENT) << o->record_name;
    EXPECT_EQ(r.evaluations, o->runnable ? 200 : 0);
    tolvex_run_free(&r);
  }
  // Catches a table that has become shorter, which the loop alone would accept.
  EXPECT_EQ(count, 7);
  EXPECT_EQ(tolvex_optimiser_at(-1), nullptr);
  // The beginning of a name is not enough: cma does not find cmaes.
  EXPECT_EQ(tolvex_find_optimiser("cma"), nullptr);
  EXPECT_EQ(tolvex_find_optimiser(nullptr), nullptr);
}

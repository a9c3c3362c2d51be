// Logged problems: a user's optimiser evaluated through tolvex_problem gets
// the same counting, errors, trace and record as the reference optimisers.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "splitmix64.h"
#include "support.h"
#include "tolvex/suite.h"
#include "tolvex/suite.hpp"

namespace fs = std::filesystem;
using tolvex_test::slurp;

namespace {

// Random search as a user would write it against the documented seed and
// generator: splitmix64 seeded with the problem's seed, each coordinate
// lower + (upper - lower) * unit(), in `chunk` points per call.
tolvex::Record user_random_search(const tolvex_run_settings &settings, int chunk) {
  tolvex::Problem problem(settings, "my random search");
  tolvex::SplitMix64 rng{problem.seed()};
  const int n = problem.dimension();
  while (!problem.done()) {
    std::vector<double> points(static_cast<std::size_t>(chunk) * n);
    for (double &v : points) v = problem.lower() + (problem.upper() - problem.lower()) * rng.unit();
    problem.batch(points, 2);
  }
  return problem.close();
}

bool same_result(const tolvex_run_result &a, const tolvex_run_result &b) {
  return a.evaluations == b.evaluations && std::memcmp(&a.best_error, &b.best_error, sizeof(double)) == 0 &&
         a.trace_length == b.trace_length &&
         std::memcmp(a.trace, b.trace, static_cast<std::size_t>(a.trace_length) * sizeof(tolvex_trace_point)) == 0;
}

// One run (objective, dimension, repetition) with the same result and the
// same failure, if any.
bool same_run(const tolvex_record &a, const tolvex_record &b) {
  const auto key = [](const tolvex_record &r) {
    return std::tie(r.settings.objective, r.settings.dimension, r.settings.repetition);
  };
  const bool same_failure = (a.failure == nullptr) == (b.failure == nullptr) &&
                            (a.failure == nullptr || std::strcmp(a.failure, b.failure) == 0);
  return key(a) == key(b) && same_failure && same_result(a.result, b.result);
}

}  // namespace

// The same points give the same result as the library's random search, one
// point per call or in batches whose last one runs past the budget.
TEST(Problem, ARandomSearchThroughAProblemMatchesTheReferenceRandomSearch) {
  for (int objective : {1, 6, 13}) {
    tolvex_run_settings reference{objective, 5, 2, TOLVEX_OPTIMISER_RANDOM, 997, 42};
    tolvex_run_result expected{};
    ASSERT_EQ(tolvex_run(&reference, &expected, nullptr), TOLVEX_OK);
    tolvex_run_settings mine = reference;
    mine.optimiser = TOLVEX_OPTIMISER_USER;
    for (int chunk : {1, 10, 64}) {
      tolvex::Record record = user_random_search(mine, chunk);
      EXPECT_TRUE(same_result(record.get().result, expected)) << "F" << objective << " chunk " << chunk;
      EXPECT_EQ(record.get().settings.optimiser, TOLVEX_OPTIMISER_USER);
      EXPECT_STREQ(record.get().algorithm, "my random search");
    }
    tolvex_run_free(&expected);
  }
}

// The budget's last evaluation is recorded and the next is not, even inside
// one batch; every point is still answered with its error.
TEST(Problem, BudgetAndTargetHoldAtTheExactBoundary) {
  const int n = 3;
  std::vector<double> points;
  for (int i = 0; i < 12; ++i) {
    for (int j = 0; j < n; ++j) points.push_back(10.0 * (i + 1) + j);
  }
  tolvex_run_settings s{1, n, 0, TOLVEX_OPTIMISER_USER, 10, 7};
  tolvex_problem *p = nullptr;
  ASSERT_EQ(tolvex_problem_open(&s, "budget", nullptr, &p, nullptr, 0), TOLVEX_OK);
  std::vector<double> errors(12), alone(12);
  int64_t recorded = -1;
  ASSERT_EQ(tolvex_problem_evaluate(p, n, 9, points.data(), errors.data(), &recorded, 1), TOLVEX_OK);
  EXPECT_EQ(recorded, 9);
  int done = -1;
  tolvex_problem_progress(p, nullptr, nullptr, &done);
  EXPECT_EQ(done, 0) << "one evaluation is left";
  ASSERT_EQ(tolvex_problem_evaluate(p, n, 3, &points[9 * n], &errors[9], &recorded, 1), TOLVEX_OK);
  EXPECT_EQ(recorded, 1) << "only the budget's last evaluation counts";
  int64_t evaluations = 0;
  tolvex_problem_progress(p, &evaluations, nullptr, &done);
  EXPECT_EQ(evaluations, 10);
  EXPECT_EQ(done, 1);
  // The answers past the budget are the points' own errors.
  const long double optimum = Shifted_Sphere(n, sphere);
  for (int i = 0; i < 12; ++i) {
    alone[i] = static_cast<double>(Shifted_Sphere(n, &points[i * n]) - optimum);
    EXPECT_EQ(errors[i], alone[i]) << i;
  }
  tolvex_record record;
  ASSERT_EQ(tolvex_problem_close(p, &record), TOLVEX_OK);
  EXPECT_EQ(record.result.evaluations, 10);
  EXPECT_EQ(record.result.trace[record.result.trace_length - 1].evaluation, 10);
  tolvex_run_free(&record.result);
  tolvex_problem_free(p);

  // Four points of falling error, then the first again: a target equal to
  // the fourth's error ends the run there, one just below it never.
  std::vector<int> order(12);
  for (int i = 0; i < 12; ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&](int a, int b) { return alone[a] > alone[b]; });
  ASSERT_GT(alone[order[2]], alone[order[3]]);
  std::vector<double> falling;
  for (int k : {order[0], order[1], order[2], order[3], order[0]}) {
    falling.insert(falling.end(), &points[k * n], &points[k * n] + n);
  }
  const double fourth = alone[order[3]];
  for (double target : {fourth, std::nextafter(fourth, 0.0)}) {
    tolvex_run_settings t{1, n, 0, TOLVEX_OPTIMISER_USER, 100, 7, target};
    ASSERT_EQ(tolvex_problem_open(&t, "target", nullptr, &p, nullptr, 0), TOLVEX_OK);
    ASSERT_EQ(tolvex_problem_evaluate(p, n, 5, falling.data(), errors.data(), &recorded, 1), TOLVEX_OK);
    const bool reached = target == fourth;
    EXPECT_EQ(recorded, reached ? 4 : 5) << target;
    tolvex_problem_progress(p, nullptr, nullptr, &done);
    EXPECT_EQ(done, reached ? 1 : 0);
    tolvex_problem_free(p);
  }
}

TEST(Problem, InvalidUseGivesAStatusNeverACrash) {
  tolvex_run_settings s{4, 10, 0, TOLVEX_OPTIMISER_USER, 50, 3};
  char error[256];
  tolvex_problem *p = nullptr;
  const struct {
    tolvex_run_settings settings;
    const char *algorithm;
    int status;
    const char *message;
  } refused[] = {
      {{4, 10, 0, TOLVEX_OPTIMISER_DE, 50, 3}, "x", TOLVEX_ERROR_BAD_ARGUMENT, "TOLVEX_OPTIMISER_USER"},
      {s, nullptr, TOLVEX_ERROR_BAD_ARGUMENT, "name is 1 to 200 bytes"},
      {s, "", TOLVEX_ERROR_BAD_ARGUMENT, "name is 1 to 200 bytes"},
      // (Records the writers would refuse at the end, losing the run.)
      {s, "caf\xe9", TOLVEX_ERROR_BAD_ARGUMENT, "bytes of UTF-8 text without control characters (a name is a label: no newline, tab or escape), not 'caf\\xE9'"},
      {{4, 10, 0, TOLVEX_OPTIMISER_USER, 50, 3, 0, {30}}, "x", TOLVEX_ERROR_BAD_ARGUMENT, "no parameters"},
      {{4, 1001, 0, TOLVEX_OPTIMISER_USER, 50, 3}, "x", TOLVEX_ERROR_BAD_DIMENSION, "dimensions 1 to 1000"},
      {{4, 10, 0, TOLVEX_OPTIMISER_USER, -1, 3}, "x", TOLVEX_ERROR_BAD_ARGUMENT, "the budget"},
      {{4, 10, 0, TOLVEX_OPTIMISER_USER, 50, 3, -1.0}, "x", TOLVEX_ERROR_BAD_ARGUMENT, "the target"},
  };
  for (const auto &c : refused) {
    error[0] = '\0';
    EXPECT_EQ(tolvex_problem_open(&c.settings, c.algorithm, nullptr, &p, error, sizeof error), c.status) << c.message;
    EXPECT_EQ(p, nullptr);
    EXPECT_NE(std::string(error).find(c.message), std::string::npos) << error;
  }
  ASSERT_EQ(tolvex_problem_open(&s, "misuse", nullptr, &p, error, sizeof error), TOLVEX_OK);
  tolvex_problem_info info;
  ASSERT_EQ(tolvex_problem_describe(p, &info), TOLVEX_OK);
  EXPECT_EQ(info.seed, tolvex_run_seed(3, 4, 10, 0));
  EXPECT_EQ(info.lower, -5.0);
  EXPECT_EQ(info.upper, 5.0);
  EXPECT_EQ(info.settings.budget, 50);
  std::vector<double> x(10, 0.5);
  double e;
  EXPECT_EQ(tolvex_problem_evaluate(p, 9, 1, x.data(), &e, nullptr, 1), TOLVEX_ERROR_BAD_DIMENSION);
  EXPECT_EQ(tolvex_problem_evaluate(p, 10, 1, nullptr, &e, nullptr, 1), TOLVEX_ERROR_NULL_POINTER);
  EXPECT_EQ(tolvex_problem_evaluate(p, 10, 1, x.data(), nullptr, nullptr, 1), TOLVEX_ERROR_NULL_POINTER);
  EXPECT_EQ(tolvex_problem_evaluate(p, 10, -1, x.data(), &e, nullptr, 1), TOLVEX_ERROR_BAD_COUNT);
  EXPECT_EQ(tolvex_problem_evaluate(nullptr, 10, 1, x.data(), &e, nullptr, 1), TOLVEX_ERROR_NULL_POINTER);
  int64_t evaluations = -1;
  tolvex_problem_progress(p, &evaluations, nullptr, nullptr);
  EXPECT_EQ(evaluations, 0) << "refused calls count nothing";
  tolvex_record record;
  ASSERT_EQ(tolvex_problem_close(p, &record), TOLVEX_OK);
  EXPECT_EQ(record.result.trace_length, 0);
  EXPECT_EQ(tolvex_problem_evaluate(p, 10, 1, x.data(), &e, nullptr, 1), TOLVEX_ERROR_CLOSED);
  EXPECT_EQ(tolvex_problem_close(p, &record), TOLVEX_ERROR_CLOSED);
  EXPECT_STREQ(tolvex_status_message(TOLVEX_ERROR_CLOSED), "the logged problem is closed");
  tolvex_problem_free(p);
  tolvex_problem_free(nullptr);
  // The C++ wrapper turns the statuses into exceptions with the message.
  tolvex_run_settings bad{4, 0, 0, 0, 50, 3};
  EXPECT_THROW(tolvex::Problem(bad, "x"), tolvex::Error);
  tolvex::Problem problem(s, "wrapped");
  EXPECT_THROW(problem(std::vector<double>(3, 0.0)), tolvex::Error);
}

// A problem's record is a record like any other: the writers take it, it
// reads back the same, and its campaign carries the user's name. A failed
// run is written to the records but kept out of the log and the summary.
TEST(Problem, ItsRecordsAreWrittenReadBackAndFailuresAreNamed) {
  const int objectives[] = {1};
  const int dimensions[] = {2};
  const tolvex_plan plan{1, objectives, 1, dimensions, 2, 30};
  std::vector<tolvex::Record> records;
  for (int repetition = 0; repetition < 2; ++repetition) {
    tolvex_run_settings s{1, 2, repetition, TOLVEX_OPTIMISER_USER, 30, 9};
    tolvex::Problem problem(s, "my \"ES\"", &plan);
    tolvex::SplitMix64 rng{problem.seed()};
    // The second run stops after 12 evaluations: the failure of a user's run.
    while (!problem.done() && (repetition == 0 || problem.evaluations() < 12)) {
      problem({problem.lower() + 200 * rng.unit(), problem.lower() + 200 * rng.unit()});
    }
    records.push_back(problem.close());
  }
  std::vector<tolvex_record> list = {records[0].get(), records[1].get()};
  list[1].failure = "the optimiser's program exited with status 3 after 12 evaluations";
  const fs::path dir = fs::path(TOLVEX_TEST_TMPDIR) / "problem";
  fs::remove_all(dir);
  fs::create_directories(dir);
  const fs::path jsonl = dir / "records.jsonl", log = dir / "log.csv";
  ASSERT_EQ(tolvex_write_records(list.data(), 2, jsonl.c_str()), TOLVEX_OK);
  ASSERT_EQ(tolvex_write_log(list.data(), 2, log.c_str()), TOLVEX_OK);
  ASSERT_EQ(tolvex_write_ioh(list.data(), 2, (dir / "ioh").c_str()), TOLVEX_OK);
  const std::string text = slurp(log);
  EXPECT_NE(text.find("optimiser=user algorithm=\"my \\\"ES\\\"\""), std::string::npos) << text;
  EXPECT_NE(text.find("\nF1,2,0,user,9,30,"), std::string::npos) << text;
  EXPECT_EQ(text.find("\nF1,2,1,"), std::string::npos) << "a failed run's numbers are not results";
  EXPECT_EQ(slurp(dir / "ioh" / "IOHprofiler_f1_F1.json").find("\"rep\": 1"), std::string::npos);
  std::size_t length = 0;
  ASSERT_EQ(tolvex_summary(list.data(), 2, nullptr, 0, &length), TOLVEX_OK);
  std::string summary(length + 1, '\0');
  tolvex_summary(list.data(), 2, summary.data(), summary.size(), &length);
  EXPECT_NE(summary.find("# failed: F1 n=2 repetition 1: the optimiser's program exited"), std::string::npos)
      << summary;

  tolvex_record *read = nullptr;
  int64_t count = 0;
  ASSERT_EQ(tolvex_read_records(jsonl.c_str(), &read, &count, nullptr, 0), TOLVEX_OK);
  ASSERT_EQ(count, 2);
  EXPECT_EQ(same_run(read[0], list[0]), true);
  EXPECT_EQ(same_run(read[1], list[1]), true);
  EXPECT_STREQ(read[1].failure, list[1].failure);
  // A failed copy and a completed copy of one run are different results.
  tolvex_record completed = list[1];
  completed.failure = nullptr;
  EXPECT_EQ(same_run(read[1], completed), false);
  // A Record made from records the caller frees copies them: it outlives
  // the array, and the trace is freed once (a double free crashes here, and
  // AddressSanitizer names it).
  std::vector<tolvex::Record> copies;
  for (int64_t i = 0; i < count; ++i) copies.emplace_back(read[i]);
  tolvex_free_records(read, count);
  ASSERT_EQ(copies.size(), 2u);
  EXPECT_EQ(same_run(copies[0].get(), list[0]), true);
  EXPECT_EQ(same_run(copies[1].get(), list[1]), true);
  EXPECT_STREQ(copies[1].get().failure, list[1].failure);
  EXPECT_STREQ(copies[0].get().version, tolvex_version());

  // Without its failure mark, a run with no evaluation is not a record.
  tolvex_run_settings s{1, 2, 0, TOLVEX_OPTIMISER_USER, 30, 9};
  tolvex::Problem empty(s, "nothing", &plan);
  tolvex::Record none = empty.close();
  EXPECT_EQ(tolvex_write_records(&none.get(), 1, jsonl.c_str()), TOLVEX_ERROR_BAD_ARGUMENT);
  tolvex_record marked = none.get();
  marked.failure = "the program wrote nothing";
  EXPECT_EQ(tolvex_write_records(&marked, 1, jsonl.c_str()), TOLVEX_OK);
}

// The campaign as a C caller drives it: the loop of next, run and complete,
// a process that dies half-way, and a resume that ends with the bytes of a
// campaign never interrupted.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cfloat>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <limits>
#include <stdexcept>
#include <filesystem>
#include <string>
#include <vector>

#include "support.h"
#include "tolvex/suite.h"

namespace {

using tolvex_test::slurp;

std::string scratch(const std::string &name) {
  const std::filesystem::path p = std::filesystem::path(TOLVEX_TEST_TMPDIR) / ("campaign." + name);
  std::filesystem::remove_all(p);
  return p.string();
}

const int kObjectives[2] = {1, 4};
const int kDimensions[2] = {2, 3};

// Opens a random-search campaign of 8 runs (budget 10 x n) writing `records`.
tolvex_campaign *open_campaign(const std::string &records, int resume, std::string *error_out) {
  std::vector<const char *> outputs(tolvex_output_format_count(), nullptr);
  for (int i = 0; i < tolvex_output_format_count(); ++i) {
    if (std::string(tolvex_output_format_at(i)->name) == "records") outputs[i] = records.c_str();
  }
  tolvex_campaign_settings s{};
  s.plan = {2, kObjectives, 2, kDimensions, 2, 0, 10};
  s.run.optimiser = TOLVEX_OPTIMISER_RANDOM;
  s.run.master_seed = 3;
  s.outputs = outputs.data();
  s.resume = resume;
  tolvex_campaign *c = nullptr;
  char note[512], error[512] = "";
  if (tolvex_campaign_open(&s, &c, note, sizeof note, error, sizeof error) != TOLVEX_OK) *error_out = error;
  return c;
}

// Makes at most `limit` runs; returns how many it made.
int make_runs(tolvex_campaign *c, int limit) {
  int made = 0;
  tolvex_record record;
  while (made < limit && tolvex_campaign_next(c, &record) == 1) {
    EXPECT_EQ(record.settings.budget, 10 * record.settings.dimension);
    EXPECT_EQ(tolvex_run(&record.settings, &record.result, nullptr), TOLVEX_OK);
    char error[512] = "";
    EXPECT_EQ(tolvex_campaign_complete(c, &record, error, sizeof error), TOLVEX_OK) << error;
    // An identical copy is dropped; a different result of the run is named.
    EXPECT_EQ(tolvex_campaign_complete(c, &record, error, sizeof error), TOLVEX_OK) << error;
    // (A smaller last error keeps the record whole: only the result differs.)
    tolvex_trace_point &last = record.result.trace[record.result.trace_length - 1];
    const double best = record.result.best_error;
    last.best_error = record.result.best_error = best / 2;
    EXPECT_EQ(tolvex_campaign_complete(c, &record, error, sizeof error), TOLVEX_ERROR_BAD_ARGUMENT);
    EXPECT_NE(std::string(error).find("two different results"), std::string::npos) << error;
    last.best_error = record.result.best_error = best;
    tolvex_run_free(&record.result);
    ++made;
  }
  return made;
}

}  // namespace

TEST(Campaign, AStoppedCampaignResumesToTheBytesOfOneNeverStopped) {
  const std::string whole = scratch("whole.jsonl");
  const std::string part = scratch("part.jsonl");
  std::string error;
  tolvex_campaign *c = open_campaign(whole, 0, &error);
  ASSERT_NE(c, nullptr) << error;
  EXPECT_EQ(make_runs(c, 100), 8);
  char message[512] = "";
  ASSERT_EQ(tolvex_campaign_finish(c, message, sizeof message), TOLVEX_OK) << message;
  const tolvex_record *records = nullptr;
  int64_t count = 0;
  ASSERT_EQ(tolvex_campaign_records(c, &records, &count), TOLVEX_OK);
  EXPECT_EQ(count, 8);
  tolvex_campaign_free(c);

  // Three runs, then the process "dies": the campaign is freed unfinished,
  // its file holds the three lines appended.
  c = open_campaign(part, 0, &error);
  ASSERT_NE(c, nullptr) << error;
  EXPECT_EQ(make_runs(c, 3), 3);
  tolvex_campaign_free(c);
  EXPECT_EQ(open_campaign(part, 0, &error), nullptr);  // never overwritten unasked
  EXPECT_NE(error.find("already holds records"), std::string::npos) << error;
  c = open_campaign(part, 1, &error);
  ASSERT_NE(c, nullptr) << error;
  int64_t runs = 0, kept = 0;
  tolvex_campaign_progress(c, &runs, &kept, nullptr);
  EXPECT_EQ(runs, 8);
  EXPECT_EQ(kept, 3);
  EXPECT_EQ(make_runs(c, 100), 5);
  ASSERT_EQ(tolvex_campaign_finish(c, message, sizeof message), TOLVEX_OK) << message;
  tolvex_campaign_free(c);
  EXPECT_EQ(slurp(part), slurp(whole));
  std::remove(whole.c_str());
  std::remove(part.c_str());
}

// A plan given as numbers (by a binding, or a C caller) is held to the rules
// the parsers read options by, in their words; a campaign opened on it
// names the field broken, and the largest plan of each field is taken.
TEST(Campaign, APlanOutsideItsRulesIsRefusedNamingTheRule) {
  const int one[1] = {1}, unsorted[2] = {4, 1}, unknown[1] = {20}, dims[2] = {2, 3}, too_large[1] = {1001};
  const struct {
    tolvex_plan plan;
    const char *message;
  } cases[] = {
      {{0, one, 2, dims, 1, 0, 0}, "at least one objective"},
      {{1, nullptr, 2, dims, 1, 0, 0}, "at least one objective"},  // (read before it was checked)
      {{1, one, 2, nullptr, 1, 0, 0}, "at least one dimension"},
      {{1, unknown, 2, dims, 1, 0, 0}, "unknown objective number 20 (1 to 19)"},
      {{2, unsorted, 2, dims, 1, 0, 0}, "objectives are listed ascending, each once"},
      {{1, one, 1, too_large, 1, 0, 0}, "a dimension is a whole number from 1 to 1000, not 1001"},
      {{1, one, 2, dims, 0, 0, 0}, "the repetitions are a whole number from 1 to 1000000, not 0"},
      {{1, one, 2, dims, TOLVEX_MAX_REPETITIONS + 1, 0, 0}, "from 1 to 1000000, not 1000001"},
      {{1, one, 2, dims, 1, 10, 10}, "one budget"},
      {{1, one, 2, dims, 1, TOLVEX_MAX_BUDGET + 1, 0}, "not 1000000000000001"},
      {{1, one, 2, dims, 1, 0, TOLVEX_MAX_BUDGET / 1000 + 1}, "not 1000000000001xn"},
  };
  for (const auto &c : cases) {
    char error[512] = "";
    EXPECT_EQ(tolvex_plan_check(&c.plan, error, sizeof error), TOLVEX_ERROR_BAD_ARGUMENT) << c.message;
    EXPECT_NE(std::string(error).find(c.message), std::string::npos) << error;
    tolvex_campaign_settings s{};
    s.plan = c.plan;
    s.run.optimiser = TOLVEX_OPTIMISER_RANDOM;
    tolvex_campaign *campaign = nullptr;
    char note[64], opened[512] = "";
    EXPECT_EQ(tolvex_campaign_open(&s, &campaign, note, sizeof note, opened, sizeof opened), TOLVEX_ERROR_BAD_ARGUMENT);
    EXPECT_STREQ(opened, error);
    EXPECT_EQ(campaign, nullptr);
  }
  const tolvex_plan largest{1, one, 2, dims, TOLVEX_MAX_REPETITIONS, TOLVEX_MAX_BUDGET, 0};
  EXPECT_EQ(tolvex_plan_check(&largest, nullptr, 0), TOLVEX_OK);
}

namespace {

// One record of the 8-run campaign, completed, with the given change.
struct Mutation {
  const char *what;
  void (*change)(tolvex_record &r, std::vector<tolvex_trace_point> &trace);
  const char *reason;  // the reader's; nullptr: taken
};

}  // namespace

// complete holds a record only as the reader reads it back: whatever the
// reader refuses is refused with its message, the file stays readable and
// finish succeeds; after finish nothing more is taken.
TEST(Campaign, CompleteRefusesWhatTheReaderRefusesAndNothingComesAfterFinish) {
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  static double nan_value, inf_value;
  nan_value = nan;
  inf_value = inf;
  const Mutation cases[] = {
      {"a NaN best error", [](tolvex_record &r, auto &t) { r.result.best_error = t.back().best_error = nan_value; },
       "best_error is a number, not null"},
      {"an infinite best error", [](tolvex_record &r, auto &t) { r.result.best_error = t.back().best_error = inf_value; },
       "best_error is a number, not null"},
      {"a negative best error", [](tolvex_record &r, auto &t) { r.result.best_error = t.back().best_error = -1; },
       "is an error of 0 or more, not -1"},
      {"a best error that is not the trace's last", [](tolvex_record &r, auto &) { r.result.best_error /= 2; },
       "the best error is not the trace's last"},
      {"a NaN trace point", [](tolvex_record &, auto &t) { t.front().best_error = nan_value; },
       "a trace point is [evaluation, best error]"},
      {"a rising trace", [](tolvex_record &, auto &t) { t.insert(t.begin() + 1, {t.front().evaluation + 1, t.front().best_error * 2}); },
       "the trace's best error grows"},
      {"decreasing evaluations", [](tolvex_record &, auto &t) { t.insert(t.begin() + 1, {t.front().evaluation, t.back().best_error}); },
       "the trace's evaluations do not increase"},
      // The largest double stands for an error beyond the double range: a record.
      {"a last point at the largest double", [](tolvex_record &r, auto &t) {
         t.assign(1, {r.result.evaluations, DBL_MAX});
         r.result.best_error = DBL_MAX;
       }, nullptr},
  };
  const std::string records = scratch("mutations.jsonl");
  std::string error;
  tolvex_campaign *c = open_campaign(records, 0, &error);
  ASSERT_NE(c, nullptr) << error;
  tolvex_record record;
  std::size_t next = 0;
  int taken = 0;
  while (tolvex_campaign_next(c, &record) == 1 && next < std::size(cases)) {
    ASSERT_EQ(tolvex_run(&record.settings, &record.result, nullptr), TOLVEX_OK);
    const Mutation &m = cases[next++];
    std::vector<tolvex_trace_point> trace(record.result.trace, record.result.trace + record.result.trace_length);
    if (trace.size() < 2) trace.insert(trace.begin(), {1, trace.front().best_error * 2});
    tolvex_record changed = record;
    m.change(changed, trace);
    changed.result.trace = trace.data();
    changed.result.trace_length = static_cast<int64_t>(trace.size());
    char message[512] = "";
    const int status = tolvex_campaign_complete(c, &changed, message, sizeof message);
    if (m.reason == nullptr) {
      EXPECT_EQ(status, TOLVEX_OK) << m.what << ": " << message;
      ++taken;
    } else {
      EXPECT_EQ(status, TOLVEX_ERROR_BAD_ARGUMENT) << m.what;
      EXPECT_NE(std::string(message).find(m.reason), std::string::npos) << m.what << ": " << message;
      // The run itself, unchanged, is still taken.
      EXPECT_EQ(tolvex_campaign_complete(c, &record, message, sizeof message), TOLVEX_OK) << message;
      ++taken;
    }
    tolvex_run_free(&record.result);
  }
  char message[512] = "";
  ASSERT_EQ(tolvex_campaign_finish(c, message, sizeof message), TOLVEX_OK) << message;
  // After finish: refused, and the file is what finish wrote.
  const std::string finished = slurp(records);
  ASSERT_EQ(tolvex_campaign_next(c, &record), 0);
  record = tolvex_record{};
  tolvex_record late{};
  {
    const tolvex_record *held = nullptr;
    int64_t count = 0;
    ASSERT_EQ(tolvex_campaign_records(c, &held, &count), TOLVEX_OK);
    ASSERT_GT(count, 0);
    late = held[0];
  }
  EXPECT_EQ(tolvex_campaign_complete(c, &late, message, sizeof message), TOLVEX_ERROR_BAD_ARGUMENT);
  EXPECT_NE(std::string(message).find("the campaign is finished"), std::string::npos) << message;
  tolvex_campaign_free(c);
  EXPECT_EQ(slurp(records), finished);
  tolvex_record *read = nullptr;
  int64_t count = 0;
  ASSERT_EQ(tolvex_read_records(records.c_str(), &read, &count, message, sizeof message), TOLVEX_OK) << message;
  EXPECT_EQ(count, taken);
  tolvex_free_records(read, count);
}

// A second campaign on the records file, log or IOH folder of one that runs
// is refused while the first holds them (the command line's test runs two
// processes); the first keeps everything, and a refused campaign creates
// nothing.
TEST(Campaign, ASecondWriterOfAnOutputIsRefusedWhileTheFirstHoldsIt) {
  const std::string records = scratch("held.jsonl"), log = scratch("held.csv"), ioh = scratch("held.ioh"),
                    other = scratch("other.jsonl");
  std::vector<const char *> outputs(tolvex_output_format_count(), nullptr);
  const auto at = [&](const char *format) -> const char *& {
    for (int i = 0; i < tolvex_output_format_count(); ++i) {
      if (std::string(tolvex_output_format_at(i)->name) == format) return outputs[i];
    }
    throw std::logic_error(format);
  };
  tolvex_campaign_settings s{};
  s.plan = {2, kObjectives, 2, kDimensions, 2, 0, 10};
  s.run.optimiser = TOLVEX_OPTIMISER_RANDOM;
  s.outputs = outputs.data();
  at("records") = records.c_str();
  at("log") = log.c_str();
  at("ioh") = ioh.c_str();
  tolvex_campaign *first = nullptr;
  char note[512], error[512] = "";
  ASSERT_EQ(tolvex_campaign_open(&s, &first, note, sizeof note, error, sizeof error), TOLVEX_OK) << error;
  EXPECT_EQ(make_runs(first, 3), 3);
  const struct {
    const char *format, *path, *kind;
  } seconds[] = {{"records", records.c_str(), "file"}, {"log", log.c_str(), "file"}, {"ioh", ioh.c_str(), "folder"}};
  for (const auto &second : seconds) {
    std::fill(outputs.begin(), outputs.end(), nullptr);
    at(second.format) = second.path;
    if (std::string(second.format) != "records") at("records") = other.c_str();
    for (const int resume : {0, 1}) {
      if (resume && std::string(second.format) != "records") continue;
      s.resume = resume;
      tolvex_campaign *c = nullptr;
      EXPECT_EQ(tolvex_campaign_open(&s, &c, note, sizeof note, error, sizeof error), TOLVEX_ERROR_IO) << second.format;
      EXPECT_EQ(c, nullptr);
      EXPECT_NE(std::string(error).find(std::string("--") + second.format + " " + second.path +
                                        " is being written by another campaign running now"),
                std::string::npos)
          << error;
      EXPECT_NE(std::string(error).find(std::string("another ") + second.kind), std::string::npos) << error;
      EXPECT_FALSE(std::filesystem::exists(other)) << "a refused campaign created its records file";
    }
    s.resume = 0;
  }
  EXPECT_EQ(make_runs(first, 100), 5);
  ASSERT_EQ(tolvex_campaign_finish(first, error, sizeof error), TOLVEX_OK) << error;
  tolvex_campaign_free(first);
  tolvex_record *read = nullptr;
  int64_t count = 0;
  ASSERT_EQ(tolvex_read_records(records.c_str(), &read, &count, error, sizeof error), TOLVEX_OK) << error;
  EXPECT_EQ(count, 8);
  tolvex_free_records(read, count);
  // Finished, the outputs are free: the campaign resumes on them.
  std::fill(outputs.begin(), outputs.end(), nullptr);
  at("records") = records.c_str();
  s.resume = 1;
  tolvex_campaign *again = nullptr;
  ASSERT_EQ(tolvex_campaign_open(&s, &again, note, sizeof note, error, sizeof error), TOLVEX_OK) << error;
  tolvex_campaign_free(again);
}

// Arguments a C caller can give that no rule allows: refused with a status,
// never computed with (signed overflow) or thrown through the interface.
TEST(Campaign, ArgumentsOutsideEveryRuleGiveStatuses) {
  const int smallest[1] = {INT_MIN}, largest[1] = {INT_MAX}, dims[1] = {10};
  tolvex_plan plan{1, smallest, 1, dims, 1, 0, 0};
  char error[512] = "";
  EXPECT_EQ(tolvex_plan_check(&plan, error, sizeof error), TOLVEX_ERROR_BAD_ARGUMENT);
  EXPECT_NE(std::string(error).find("unknown objective number -2147483648"), std::string::npos) << error;
  plan.objectives = largest;
  EXPECT_EQ(tolvex_plan_check(&plan, error, sizeof error), TOLVEX_ERROR_BAD_ARGUMENT);
  const struct {
    int64_t budget, per_dimension;
    int n;
    int64_t expected;
  } budgets[] = {
      {0, 0, 10, 100000},
      {0, TOLVEX_MAX_BUDGET / 1000, 1000, TOLVEX_MAX_BUDGET},
      {0, TOLVEX_MAX_BUDGET / 1000, INT_MAX, TOLVEX_ERROR_BAD_DIMENSION},
      {0, 0, -1, TOLVEX_ERROR_BAD_DIMENSION},
      {0, 0, 0, TOLVEX_ERROR_BAD_DIMENSION},
      {0, 0, 1001, TOLVEX_ERROR_BAD_DIMENSION},
      {0, INT64_MAX, 2, TOLVEX_ERROR_BAD_ARGUMENT},
      {-5, 0, 2, TOLVEX_ERROR_BAD_ARGUMENT},
      {7, 0, 2, 7},
  };
  const int one[1] = {1};
  for (const auto &b : budgets) {
    const tolvex_plan p{1, one, 1, dims, 1, b.budget, b.per_dimension};
    EXPECT_EQ(tolvex_plan_budget(&p, b.n), b.expected) << b.budget << " " << b.per_dimension << " n=" << b.n;
  }
  // A target: no sign, nothing that underflows to 0 (which means no target).
  for (const char *target : {"-0", "-1e-400", "1e-400", "1e-310", "-1"}) {
    double value = 0;
    EXPECT_EQ(tolvex_parse_target(target, &value, error, sizeof error), TOLVEX_ERROR_BAD_ARGUMENT) << target;
    EXPECT_NE(std::string(error).find("the target is a finite error"), std::string::npos) << error;
  }
  for (const char *target : {"0", "1e-8", "2.2250738585072014e-308", "1e308"}) {
    double value = -1;
    EXPECT_EQ(tolvex_parse_target(target, &value, error, sizeof error), TOLVEX_OK) << target << ": " << error;
    EXPECT_EQ(value, std::strtod(target, nullptr));
  }
  // A shard: i/k with 0 <= i < k, digits only; the campaign holds a shard it
  // is given to the same rule, in the same words.
  for (const char *shard : {"3/3", "-1/3", "1/0", "1", "1/", "/3", "1/3x", "1.0/3", "99999999999/3"}) {
    int i = -1, k = -1;
    EXPECT_EQ(tolvex_parse_shard(shard, &i, &k, error, sizeof error), TOLVEX_ERROR_BAD_ARGUMENT) << shard;
    EXPECT_NE(std::string(error).find("a shard is i/k"), std::string::npos) << error;
  }
  // One objective, in the words every binding gives (a list adds "or all").
  const tolvex_objective *o = nullptr;
  ASSERT_EQ(tolvex_parse_objective("f4", &o, error, sizeof error), TOLVEX_OK) << error;
  EXPECT_EQ(o->number, 4);
  EXPECT_EQ(tolvex_parse_objective("F\xff", &o, error, sizeof error), TOLVEX_ERROR_BAD_ARGUMENT);
  EXPECT_EQ(std::string(error), "unknown objective 'F\\xFF' (F1..F19 or an exported name)");
  int i = -1, k = -1;
  ASSERT_EQ(tolvex_parse_shard(" 2/5 ", &i, &k, error, sizeof error), TOLVEX_OK) << error;
  EXPECT_EQ(i, 2);
  EXPECT_EQ(k, 5);
}

// A list far larger than memory allows: the parsers give a status, and no
// exception ends the process (a child under an address-space limit).
TEST(Campaign, AHugeListUnderAMemoryLimitGivesAStatus) {
  if (!std::string(TOLVEX_TEST_SANITIZER).empty()) {
    GTEST_SKIP() << "memory limits under the " << TOLVEX_TEST_SANITIZER << " sanitizer (its shadow memory is larger)";
  }
  for (const int which : {0, 1}) {
    const pid_t child = fork();
    if (child == 0) {
      std::string text(100 << 20, '1');  // 100 MB: one item, far too large a number
      text[0] = which == 0 ? 'F' : '1';
      rlimit limit{};
      getrlimit(RLIMIT_AS, &limit);
      limit.rlim_cur = 300 << 20;  // room for the text, not for two copies more
      setrlimit(RLIMIT_AS, &limit);
      int numbers[TOLVEX_MAX_DIMENSION], count = 0;
      char error[256] = "";
      const int status = which == 0 ? tolvex_parse_objectives(text.c_str(), numbers, &count, error, sizeof error)
                                    : tolvex_parse_dimensions(text.c_str(), numbers, &count, error, sizeof error);
      _exit(status == TOLVEX_ERROR_INTERNAL || status == TOLVEX_ERROR_BAD_ARGUMENT ? 0 : 3);
    }
    int raw = 0;
    ASSERT_EQ(waitpid(child, &raw, 0), child);
    EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0)
        << (which == 0 ? "objectives" : "dimensions") << ": " << (WIFSIGNALED(raw) ? "killed by a signal" : "a wrong status");
  }
}

// Records that could never be held in this process's memory: refused at
// open, before any run, naming the shards that would make it fit.
TEST(Campaign, ACampaignWhoseRecordsCannotBeHeldIsRefusedAtOpen) {
  std::vector<int> objectives, dimensions;
  for (int o = 1; o <= TOLVEX_OBJECTIVE_COUNT; ++o) objectives.push_back(o);
  for (int n = 10; n <= TOLVEX_MAX_DIMENSION; ++n) dimensions.push_back(n);
  const std::string records = scratch("huge.jsonl");
  std::vector<const char *> outputs(tolvex_output_format_count(), nullptr);
  for (int i = 0; i < tolvex_output_format_count(); ++i) {
    if (std::string(tolvex_output_format_at(i)->name) == "records") outputs[i] = records.c_str();
  }
  tolvex_campaign_settings s{};
  s.plan = {TOLVEX_OBJECTIVE_COUNT, objectives.data(), static_cast<int>(dimensions.size()), dimensions.data(),
            TOLVEX_MAX_REPETITIONS, 10, 0};  // 1.9e10 runs: terabytes of records
  s.run.optimiser = TOLVEX_OPTIMISER_RANDOM;
  s.outputs = outputs.data();
  tolvex_campaign *c = nullptr;
  char note[64], error[512] = "";
  EXPECT_EQ(tolvex_campaign_open(&s, &c, note, sizeof note, error, sizeof error), TOLVEX_ERROR_BAD_ARGUMENT);
  EXPECT_EQ(c, nullptr);
  EXPECT_NE(std::string(error).find("the campaign has 18829000000 runs, whose records need at least"),
            std::string::npos) << error;
  EXPECT_NE(std::string(error).find("split it into shards"), std::string::npos) << error;
  EXPECT_FALSE(std::filesystem::exists(records));
}

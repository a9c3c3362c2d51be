// The campaign as a C caller drives it: the loop of next, run and complete,
// a process that dies half-way, and a resume that ends with the bytes of a
// campaign never interrupted.
#include <gtest/gtest.h>

#include <cstdio>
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

// Run records and the files made from them.
#include <algorithm>
#include <cfloat>
#include <filesystem>
#include <iterator>
#include <fstream>
#include <sstream>
#include <tuple>

#include "support.h"
#include "tolvex/suite.h"

namespace fs = std::filesystem;
using namespace tolvex_test;

namespace {

// Only the test of quoted algorithm names uses this, and only to compare the number of lines. The
// byte comparison with the golden folder builds its own paths.
fs::path golden_log() { return fs::path(TOLVEX_GOLDEN_DIR) / "campaign" / "log.csv"; }

// Returns a path and creates nothing. Whatever an earlier run or call left there is deleted first,
// which is why tests can expect the file to be absent. Calling it again with the same name removes
// what was written there, so a test keeps the returned path for as long as it needs the file.
fs::path scratch(const std::string &name) {
  fs::path p = fs::path(TOLVEX_TEST_TMPDIR) / ("records." + name);
  fs::remove_all(p);
  return p;
}

// A small fixed campaign: F1 at n = 2 (two repetitions) and F4 at n = 3,
// written by hand so that the golden files pin the formats, not the optimiser.
// The words of each line of a text (the summary's cells).
std::vector<std::vector<std::string>> words_of_lines(const std::string &text) {
  // One row per line, split at white space, so the tests do not depend on column widths. An empty
  // line still gives an empty row, while a final newline adds none, so the number of rows is the
  // number of lines.
  std::vector<std::vector<std::string>> rows;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    rows.emplace_back(std::istream_iterator<std::string>(words), std::istream_iterator<std::string>());
  }
  return rows;
}

// Owns everything its records point to: the traces and the plan's two lists. A tolvex_record
// copied from it shares those pointers and is valid only while the fixture lives. Copying the
// fixture itself would leave the new records pointing into the old object.
struct Fixture {
  // Each trace starts at evaluation 1, has strictly increasing evaluations and ends with the run's
  // last evaluation. Where that one brought no improvement the error is simply repeated, as at 22
  // and 25. The third trace runs from 1e300 down to an exact 0, which exercises both ends of the
  // number format.
  std::vector<std::vector<tolvex_trace_point>> traces = {
      {{1, 36.596057282658307}, {2, 17.108313200908128}, {6, 10.81508391369897}, {22, 0.3558576804203426},
       {25, 0.3558576804203426}},
      {{1, 14.069533239398254}, {13, 0.19292815687975917}, {24, 0.10768686532964011}, {25, 0.10768686532964011}},
      {{1, 1e300}, {3, 2.5}, {40, 0}},
  };
  std::vector<tolvex_record> records;
  // With two repetitions these lists plan 2 x 2 x 2 = 8 runs, of which the fixture holds three.
  // The writers and the summary therefore have to accept a campaign that is not complete.
  const int objectives[2] = {1, 4};
  const int dimensions[2] = {2, 3};
  Fixture() {
    // Objective, dimension and repetition of each run, in increasing order. The writers refuse a
    // list in another order, so a new run has to be inserted at its sorted place.
    const int keys[3][3] = {{1, 2, 0}, {1, 2, 1}, {4, 3, 0}};
    for (int i = 0; i < 3; ++i) {
      // The empty braces zero every field, so the algorithm and the failure stay null unless a
      // test sets them. A null algorithm stands for the optimiser's default name, here "DE".
      tolvex_record r{};
      // The seed is larger than a signed 64-bit integer can hold (9223372036854775807) and than a
      // double can represent exactly, so a reader or writer that passes it through either type
      // changes it. The three parameters are population, F and CR, at DE's defaults.
      r.settings = {keys[i][0], keys[i][1], keys[i][2], TOLVEX_OPTIMISER_DE, i == 2 ? 40 : 25, 12345678901234567890ULL,
                0, {50, 0.5, 0.9}};
      r.version = "0.1.0";
      r.math = "correct";
      // The plan's budget of 0 is what the summary prints as "10000 x n evaluations", whatever the
      // runs' own budgets of 25 and 40 are.
      r.plan = {2, objectives, 2, dimensions, 2, 0};
      // The evaluation count and the best error are taken from the trace's last point, because the
      // reader refuses a record where the best error and the trace disagree. The trace is
      // borrowed, so the vectors must not grow afterwards.
      r.result = {traces[i].back().evaluation, traces[i].back().best_error,
                  static_cast<std::int64_t>(traces[i].size()), traces[i].data()};
      records.push_back(r);
    }
  }
};

}  // namespace

// Any change to a file format shows up here, so the golden files have to change together with the
// writers. The records carry a fixed version and math label, which keeps the bytes independent of
// the library that runs the test.
TEST(Records, WritersMatchTheGoldenFilesByteForByte) {
  Fixture f;
  fs::path log = scratch("log.csv"), jsonl = scratch("records.jsonl"), ioh = scratch("ioh");
  ASSERT_EQ(tolvex_write_log(f.records.data(), 3, log.c_str()), TOLVEX_OK);
  ASSERT_EQ(tolvex_write_records(f.records.data(), 3, jsonl.c_str()), TOLVEX_OK);
  ASSERT_EQ(tolvex_write_ioh(f.records.data(), 3, ioh.c_str()), TOLVEX_OK);
  const fs::path golden = fs::path(TOLVEX_GOLDEN_DIR) / "campaign";
  EXPECT_EQ(slurp(log), slurp(golden / "log.csv"));
  EXPECT_EQ(slurp(jsonl), slurp(golden / "records.jsonl"));
  std::vector<std::string> written, expected;
  // Paths are taken relative to each root so that the two trees can be compared. Directories are
  // listed as well, so a missing or additional empty folder also counts as a difference.
  for (const auto &e : fs::recursive_directory_iterator(ioh)) written.push_back(fs::relative(e.path(), ioh));
  for (const auto &e : fs::recursive_directory_iterator(golden / "ioh")) expected.push_back(fs::relative(e.path(), golden / "ioh"));
  // The order of a directory iteration is unspecified, so both lists are sorted before they are
  // compared.
  std::sort(written.begin(), written.end());
  std::sort(expected.begin(), expected.end());
  // This has to stop the test on a difference: the loop below opens each written file under the
  // golden root too.
  ASSERT_EQ(written, expected);
  for (const std::string &file : written) {
    if (fs::is_regular_file(ioh / file)) EXPECT_EQ(slurp(ioh / file), slurp(golden / "ioh" / file)) << file;
  }
}

// Numbers are compared by their bits, not by value, so the text form must carry enough digits to
// restore each double exactly, including 1e300 and the sign of zero.
TEST(Records, RecordsReadBackExactly) {
  Fixture f;
  fs::path jsonl = scratch("roundtrip.jsonl");
  ASSERT_EQ(tolvex_write_records(f.records.data(), 3, jsonl.c_str()), TOLVEX_OK);
  tolvex_record *read = nullptr;
  std::int64_t count = 0;
  // The error buffer is optional: null with size 0 is accepted when only the status matters.
  ASSERT_EQ(tolvex_read_records(jsonl.c_str(), &read, &count, nullptr, 0), TOLVEX_OK);
  ASSERT_EQ(count, 3);
  for (int i = 0; i < 3; ++i) {
    // Field by field: the structure's padding bytes are not part of it.
    const tolvex_run_settings &got = read[i].settings, &want = f.records[i].settings;
    EXPECT_EQ(std::tie(got.objective, got.dimension, got.repetition, got.optimiser, got.budget, got.master_seed),
              std::tie(want.objective, want.dimension, want.repetition, want.optimiser, want.budget, want.master_seed));
    for (int k = 0; k < TOLVEX_MAX_PARAMETERS; ++k) EXPECT_TRUE(same_bits(got.parameters[k], want.parameters[k])) << k;
    EXPECT_STREQ(read[i].version, "0.1.0");
    EXPECT_STREQ(read[i].math, "correct");
    // Equal lengths are asserted first, since the loop below uses the length read from the file to
    // index the fixture's trace.
    ASSERT_EQ(read[i].result.trace_length, f.records[i].result.trace_length);
    for (std::int64_t k = 0; k < read[i].result.trace_length; ++k) {
      EXPECT_EQ(read[i].result.trace[k].evaluation, f.traces[i][k].evaluation);
      EXPECT_TRUE(same_bits(read[i].result.trace[k].best_error, f.traces[i][k].best_error));
    }
  }
  // Releases the array together with what its records point to, so no string or trace taken from
  // it may be used after this call.
  tolvex_free_records(read, count);
}

// Two kinds of bad line, and a file that does not exist. A missing file is an input/output error,
// not a bad argument, so a caller can tell "nothing there" from "not records".
TEST(Records, ReaderNamesTheBadLine) {
  fs::path bad = scratch("bad.jsonl");
  // Valid JSON, but without the other fields a record needs. The stream is a temporary, so it is
  // flushed and closed at the end of this statement, before the reader opens the file.
  std::ofstream(bad) << "{\"objective\": \"F1\"}\n";
  tolvex_record *read = nullptr;
  std::int64_t count = 0;
  char error[256];
  EXPECT_EQ(tolvex_read_records(bad.c_str(), &read, &count, error, sizeof error), TOLVEX_ERROR_BAD_ARGUMENT);
  EXPECT_NE(std::string(error).find("line 1"), std::string::npos) << error;
  std::ofstream(bad) << "\nnot json\n";
  EXPECT_EQ(tolvex_read_records(bad.c_str(), &read, &count, error, sizeof error), TOLVEX_ERROR_BAD_ARGUMENT);
  EXPECT_NE(std::string(error).find("line 2"), std::string::npos) << error;
  EXPECT_EQ(tolvex_read_records(scratch("absent").c_str(), &read, &count, error, sizeof error), TOLVEX_ERROR_IO);
}

// What is not a record is refused with its line and reason, never read as
// a near value: integers from JSON integers only, a trace from evaluation 1
// on, strictly increasing and ending at the best error, and each key once.
// The cases are the records reader's fuzzing corpus.
TEST(Records, ReaderRefusesWhatIsNotARecord) {
  // The corpus is found relative to the golden directory, two levels up. If that were
  // x/tests/golden, this would give x/fuzz/records_corpus. Moving either folder breaks the path.
  const fs::path corpus = fs::path(TOLVEX_GOLDEN_DIR).parent_path().parent_path() / "fuzz" / "records_corpus";
  const struct {
    const char *file, *reason;
  } cases[] = {
      {"evaluation_9.7e20", "a trace evaluation is a whole number from 1 to 1000000000000000, not 9.7e+20"},
      {"negative_trace", "a trace evaluation is a whole number from 1 to 1000000000000000, not -1"},
      {"decreasing_trace", "the trace's evaluations do not increase at 3"},
      {"dimension_1.9", "dimension is a whole number from 1 to 1000, not 1.9"},
      {"repetitions_2.7", "repetitions is a whole number from 1 to 2147483647, not 2.7"},
      {"plan_dimension_10.6", "a dimension is a whole number from 1 to 1000, not 10.6"},
      {"best_error_not_the_trace", "the best error is not the trace's last"},
      {"duplicate_key", "the key \"budget\" is given twice"},
      {"torn_line", "not a JSON object"},
      {"user_parameter_name_with_equals", "a user parameter's name has no \"=\""},
      {"user_parameter_number", "user_parameters holds strings, not 30"},
      {"user_parameters_empty", "user_parameters is a non-empty object, for the user's own optimiser only"},
      {"user_parameters_of_random_search", "user_parameters is a non-empty object, for the user's own optimiser only"},
  };
  tolvex_record *read = nullptr;
  std::int64_t count = 0;
  char error[512];
  // The sound files are read first. They show that the corpus is found and that the reader accepts
  // such records, so the refusals below come from each file's own defect.
  for (const char *sound : {"sound", "sound_user_parameters"}) {
    ASSERT_EQ(tolvex_read_records((corpus / sound).c_str(), &read, &count, error, sizeof error), TOLVEX_OK) << error;
    tolvex_free_records(read, count);
  }
  for (const auto &c : cases) {
    EXPECT_EQ(tolvex_read_records((corpus / c.file).c_str(), &read, &count, error, sizeof error),
              TOLVEX_ERROR_BAD_ARGUMENT) << c.file;
    EXPECT_NE(std::string(error).find(", line 1: "), std::string::npos) << c.file << ": " << error;
    EXPECT_NE(std::string(error).find(c.reason), std::string::npos) << c.file << ": " << error;
  }
}

// Each list differs from a valid campaign in one respect, so a refusal can be traced to one rule.
// The log and the IOH writer must both apply all of these rules.
TEST(Records, WritersRefuseListsThatAreNotOneSortedCampaign) {
  Fixture f;
  // Repetition 1 before repetition 0. Together with the list that holds one run twice, this asks
  // for strictly increasing keys and not merely sorted ones.
  std::vector<tolvex_record> unsorted = {f.records[1], f.records[0]};
  std::vector<tolvex_record> duplicate = {f.records[0], f.records[0]};
  std::vector<tolvex_record> mixed_version = f.records;
  mixed_version[2].version = "0.2.0";
  std::vector<tolvex_record> mixed_math = f.records;
  mixed_math[1].math = "platform";
  std::vector<tolvex_record> mixed_seed = f.records;
  mixed_seed[1].settings.master_seed = 7;
  std::vector<tolvex_record> mixed_plan = f.records;
  // One record claims three planned repetitions while the others claim two. Every record carries
  // the whole plan, and the copies have to agree.
  mixed_plan[1].plan.repetitions = 3;
  std::vector<tolvex_record> outside_plan = f.records;
  outside_plan[2].settings.repetition = 2;  // the plan has repetitions 0 and 1
  fs::path out = scratch("refused");
  for (const auto &list : {unsorted, duplicate, mixed_version, mixed_math, mixed_seed, mixed_plan, outside_plan}) {
    EXPECT_EQ(tolvex_write_log(list.data(), static_cast<std::int64_t>(list.size()), out.c_str()),
              TOLVEX_ERROR_BAD_ARGUMENT);
    EXPECT_EQ(tolvex_write_ioh(list.data(), static_cast<std::int64_t>(list.size()), out.c_str()),
              TOLVEX_ERROR_BAD_ARGUMENT);
  }
  // The lists are checked before the output path is touched, so a refused call leaves neither an
  // empty file nor a folder behind.
  EXPECT_FALSE(fs::exists(out));
  // The IOH folder must hold this data alone: an occupied folder is refused.
  fs::create_directories(out);
  // A user's file in the folder must survive the refusal with its content unchanged.
  std::ofstream(out / "notes.txt") << "mine\n";
  EXPECT_EQ(tolvex_write_ioh(f.records.data(), 3, out.c_str()), TOLVEX_ERROR_IO);
  EXPECT_EQ(slurp(out / "notes.txt"), "mine\n");
}

// The comparison gives 0 for one campaign and 1 for two, with a message of the form "field: first
// / second". Each case starts from a fresh copy of the record and changes one thing, so the named
// field can only be that one.
TEST(Records, CampaignDifferenceNamesTheFieldAndBothValues) {
  Fixture f;
  char message[128] = "";
  // These two runs differ in objective, dimension, repetition and run budget (25 and 40), yet
  // belong to one campaign: what varies from run to run is not part of its identity.
  EXPECT_EQ(tolvex_campaign_difference(&f.records[0], &f.records[2], message, sizeof message), 0);
  tolvex_record other = f.records[1];
  other.plan.repetitions = 3;
  EXPECT_EQ(tolvex_campaign_difference(&f.records[0], &other, message, sizeof message), 1);
  EXPECT_STREQ(message, "repetitions: 2 / 3");
  other = f.records[1];
  const int dims[1] = {2};
  other.plan.dimensions = dims;
  other.plan.dimension_count = 1;
  EXPECT_EQ(tolvex_campaign_difference(&f.records[0], &other, message, sizeof message), 1);
  EXPECT_STREQ(message, "dimensions: 2,3 / 2");
  other = f.records[1];
  other.settings.parameters[1] = 0.8;  // DE's F
  EXPECT_EQ(tolvex_campaign_difference(&f.records[0], &other, message, sizeof message), 1);
  EXPECT_STREQ(message, "F: 0.5 / 0.8");
}

// Your own optimiser's parameters are one text, whatever the order they were
// given in; it reads back, and a campaign with another value is another.
TEST(Records, UserParametersAreOneSortedTextThatTellsCampaignsApart) {
  // Sorting goes by bytes, so "Sigma" with its capital comes before "rule". An item is split at
  // its first "=", which is why "rule=a=b" is the name rule with the value a=b.
  const struct {
    std::vector<const char *> items;
    const char *text;  // or the refusal
  } cases[] = {
      {{"w=0.7", "swarm=30"}, "swarm=30,w=0.7"},
      {{"rule=a=b", "Sigma_0.5-x=résumé 2"}, "Sigma_0.5-x=résumé 2,rule=a=b"},
      {{}, ""},
      {{"w"}, "the parameter \"w\" is not name=value"},
      {{"=1"}, "has a name of 0 bytes (1 to 64)"},
      {{"2w=1"}, "a letter followed by letters, digits and _.-"},
      {{"w=1,2"}, "has a \",\" in its value"},
      {{"w="}, "has a value of 0 bytes (1 to 200)"},
      {{"w=a\tb"}, "not UTF-8 text without control characters"},
      {{"w=\xff"}, "not UTF-8 text without control characters"},
      {{"w=1", "w=2"}, "the parameter w is given twice"},
  };
  for (const auto &c : cases) {
    // Room for the longest possible text: a name of 64 bytes, "=", a value of 200 bytes and a
    // comma make 266 for each parameter, plus one byte for the end of the string. If one of these
    // limits grows, this size has to follow.
    char text[TOLVEX_MAX_USER_PARAMETERS * 266 + 1], error[256] = "";
    const int status = tolvex_user_parameters(c.items.data(), static_cast<int>(c.items.size()), text, sizeof text,
                                              error, sizeof error);
    // One column serves both outcomes: it is the whole text on success and a fragment of the error
    // message on refusal.
    if (status == TOLVEX_OK) {
      EXPECT_STREQ(text, c.text);
    } else {
      EXPECT_EQ(status, TOLVEX_ERROR_BAD_ARGUMENT);
      EXPECT_NE(std::string(error).find(c.text), std::string::npos) << c.text << ": " << error;
    }
  }
  std::vector<std::string> many;
  // The "<=" is intended: it makes 33 items, one more than the limit of 32.
  for (int i = 0; i <= TOLVEX_MAX_USER_PARAMETERS; ++i) many.push_back("p" + std::to_string(i) + "=1");
  std::vector<const char *> items;
  // The pointers are taken in a second loop, once the vector of strings has stopped growing. Taken
  // while it grows, they could dangle after a reallocation.
  for (const std::string &m : many) items.push_back(m.c_str());
  char text[64], error[256];
  // The text buffer of 64 bytes could not hold 33 parameters either, but the message must be about
  // their number.
  EXPECT_EQ(tolvex_user_parameters(items.data(), static_cast<int>(items.size()), text, sizeof text, error, sizeof error),
            TOLVEX_ERROR_BAD_ARGUMENT);
  EXPECT_STREQ(error, "33 parameters given: at most 32");

  // The settings hold the text as tolvex_user_parameters writes it, for the
  // user's own optimiser only.
  tolvex_run_settings s{1, 2, 0, TOLVEX_OPTIMISER_USER, 25, 1};
  // The same two pairs as in the accepted text below, in the other order. The check does not sort
  // them itself, so that one set of parameters has a single spelling in the settings.
  s.user_parameters = "w=0.7,swarm=30";
  EXPECT_EQ(tolvex_run_settings_check(&s, error, sizeof error), TOLVEX_ERROR_BAD_ARGUMENT);
  EXPECT_NE(std::string(error).find("are not sorted by name"), std::string::npos) << error;
  s.user_parameters = "swarm=30,w=0.7";
  EXPECT_EQ(tolvex_run_settings_check(&s, error, sizeof error), TOLVEX_OK) << error;
  tolvex_run_settings de = s;
  de.optimiser = TOLVEX_OPTIMISER_DE;
  EXPECT_EQ(tolvex_run_settings_check(&de, error, sizeof error), TOLVEX_ERROR_BAD_ARGUMENT);
  EXPECT_STREQ(error, "parameters by name are your own optimiser's; DE takes only its own (population, F, CR)");

  // Kept in the records, the log's campaign line and the IOH index.
  Fixture f;
  // Copies of the first two runs, both F1 at n = 2, so the IOH folder checked below needs only the
  // index of F1.
  std::vector<tolvex_record> records(f.records.begin(), f.records.begin() + 2);
  for (tolvex_record &r : records) {
    r.settings.optimiser = TOLVEX_OPTIMISER_USER;
    // DE's values 50, 0.5 and 0.9 have to go: the numeric parameters belong to the reference
    // optimisers, and a user's optimiser describes itself by the text alone.
    std::fill(std::begin(r.settings.parameters), std::end(r.settings.parameters), 0.0);
    r.settings.user_parameters = "swarm=30,w=0.7";
    r.algorithm = "my-es";
  }
  const fs::path jsonl = scratch("user.jsonl"), log = scratch("user.csv"), ioh = scratch("user-ioh");
  ASSERT_EQ(tolvex_write_records(records.data(), 2, jsonl.c_str()), TOLVEX_OK);
  ASSERT_EQ(tolvex_write_log(records.data(), 2, log.c_str()), TOLVEX_OK);
  ASSERT_EQ(tolvex_write_ioh(records.data(), 2, ioh.c_str()), TOLVEX_OK);
  // In the records the text becomes a JSON object whose values stay strings, so "0.7" is never
  // rounded as a number. The log and the IOH index carry the text as it is.
  EXPECT_NE(slurp(jsonl).find("\"algorithm\":\"my-es\",\"user_parameters\":{\"swarm\":\"30\",\"w\":\"0.7\"},"),
            std::string::npos);
  EXPECT_NE(slurp(log).find(" algorithm=\"my-es\" user_parameters=\"swarm=30,w=0.7\" "), std::string::npos);
  EXPECT_NE(slurp(ioh / "IOHprofiler_f1_F1.json").find("parameters: swarm=30,w=0.7"), std::string::npos);
  tolvex_record *read = nullptr;
  std::int64_t count = 0;
  ASSERT_EQ(tolvex_read_records(jsonl.c_str(), &read, &count, error, sizeof error), TOLVEX_OK) << error;
  ASSERT_EQ(count, 2);
  EXPECT_STREQ(read[1].settings.user_parameters, "swarm=30,w=0.7");
  // The two texts lie in different memory, so this also shows that they are compared by content
  // and not by pointer.
  EXPECT_EQ(tolvex_campaign_difference(&records[0], &read[1], error, sizeof error), 0) << error;
  tolvex_free_records(read, count);
  tolvex_record other = records[1];
  other.settings.user_parameters = "swarm=31,w=0.7";
  EXPECT_EQ(tolvex_campaign_difference(&records[0], &other, error, sizeof error), 1);
  EXPECT_STREQ(error, "user_parameters: \"swarm=30,w=0.7\" / \"swarm=31,w=0.7\"");
  // Having no parameters differs from having some, and is shown as (none) without quotes so that
  // it cannot be mistaken for a text.
  other.settings.user_parameters = nullptr;
  EXPECT_EQ(tolvex_campaign_difference(&records[0], &other, error, sizeof error), 1);
  EXPECT_STREQ(error, "user_parameters: \"swarm=30,w=0.7\" / (none)");
  records[1] = other;
  EXPECT_EQ(tolvex_write_log(records.data(), 2, scratch("mixed.csv").c_str()), TOLVEX_ERROR_BAD_ARGUMENT);
}

// The algorithm's name: by default the optimiser and every parameter that
// differs from its default, so that IOHanalyzer, which tells algorithms apart
// by name alone, sees two settings as two algorithms.
TEST(Records, DefaultAlgorithmNamesCarryTheChangedParameters) {
  struct Case {
    int optimiser, population;
    double f, cr;
    const char *name;
  };
  // Only what differs from 50, 0.5 and 0.9 is listed, in the order population, F, CR. A CR of 0 is
  // listed because it differs from 0.9: zero is a value here, not "unset". Random search has no
  // parameters and gets its bare name.
  const Case cases[] = {
      {TOLVEX_OPTIMISER_DE, 50, 0.5, 0.9, "DE"},
      {TOLVEX_OPTIMISER_DE, 50, 0.8, 0.9, "DE(F=0.8)"},
      {TOLVEX_OPTIMISER_DE, 30, 0.5, 0.5, "DE(population=30,CR=0.5)"},
      {TOLVEX_OPTIMISER_DE, 4, 1e-9, 0, "DE(population=4,F=1e-09,CR=0)"},
      {TOLVEX_OPTIMISER_RANDOM, 0, 0, 0, "RS"},
  };
  for (const Case &c : cases) {
    // The cast is needed because narrowing a non-constant int to double inside braces is an error
    // in C++.
    tolvex_run_settings s{1, 10, 0, c.optimiser, 100000, 1, 0, {static_cast<double>(c.population), c.f, c.cr}};
    char name[TOLVEX_MAX_ALGORITHM_NAME + 1];
    ASSERT_EQ(tolvex_algorithm_name(&s, name, sizeof name), TOLVEX_OK);
    EXPECT_STREQ(name, c.name);
  }
  tolvex_run_settings s{1, 10, 0, TOLVEX_OPTIMISER_DE, 100000, 1, 0, {30, 0.5, 0.9}};
  // "DE(population=30)" needs 17 bytes and a terminator. A buffer too small gives an error and not
  // a shortened name, which could coincide with another algorithm's.
  char small[4];
  EXPECT_EQ(tolvex_algorithm_name(&s, small, sizeof small), TOLVEX_ERROR_BAD_ARGUMENT);
}

// A user's own name, with the characters JSON must escape that a label may
// hold, is written escaped, reads back exactly, and is part of the
// campaign's identity. A control character (newline, tab, escape) is no
// label's: refused by the check, the writers and the reader.
TEST(Records, AnAlgorithmNameWithQuotesAndBackslashesReadsBackAndOneWithControlCharactersIsRefused) {
  Fixture f;
  // The last one, DEL (0x7F), lies above the printable ASCII characters, so a check for bytes
  // below 0x20 alone would let it through.
  for (const char *control : {"a\nb", "a\rb", "a\x1b[31mb", "tab\there", "del\x7f"}) {
    char error[512] = "";
    EXPECT_EQ(tolvex_check_algorithm_name(control, error, sizeof error), TOLVEX_ERROR_BAD_ARGUMENT) << control;
    EXPECT_NE(std::string(error).find("without control characters"), std::string::npos) << error;
    std::vector<tolvex_record> named = f.records;
    for (tolvex_record &r : named) r.algorithm = control;
    EXPECT_EQ(tolvex_write_records(named.data(), 3, scratch("control.jsonl").c_str()), TOLVEX_ERROR_BAD_ARGUMENT);
  }
  const fs::path tab = scratch("tab.jsonl");
  ASSERT_EQ(tolvex_write_records(f.records.data(), 1, tab.c_str()), TOLVEX_OK);
  std::string line = slurp(tab);
  line.replace(line.find("\"algorithm\":\"DE\""), 18, "\"algorithm\":\"D\\tE\"");
  std::ofstream(tab, std::ios::binary) << line;
  tolvex_record *refused = nullptr;
  std::int64_t refused_count = 0;
  char why[512] = "";
  EXPECT_EQ(tolvex_read_records(tab.c_str(), &refused, &refused_count, why, sizeof why), TOLVEX_ERROR_BAD_ARGUMENT);
  EXPECT_NE(std::string(why).find("line 1"), std::string::npos) << why;

  // The records borrow this string's buffer, so it must stay unchanged and alive until the last of
  // them is used.
  const std::string name = "my \"ES\" \\ (1+1) \xc3\xa9 end";
  for (tolvex_record &r : f.records) r.algorithm = name.c_str();
  fs::path jsonl = scratch("named.jsonl"), log = scratch("named.csv"), ioh = scratch("named.ioh");
  ASSERT_EQ(tolvex_write_records(f.records.data(), 3, jsonl.c_str()), TOLVEX_OK);
  ASSERT_EQ(tolvex_write_log(f.records.data(), 3, log.c_str()), TOLVEX_OK);
  ASSERT_EQ(tolvex_write_ioh(f.records.data(), 3, ioh.c_str()), TOLVEX_OK);
  // Quotes and backslashes get a backslash in front, while the two UTF-8 bytes of the accented
  // letter are written as they are. The records, the log and the IOH index all use this one form.
  const std::string escaped = "\"my \\\"ES\\\" \\\\ (1+1) \xc3\xa9 end\"";
  const std::string records_text = slurp(jsonl), log_text = slurp(log), golden_text = slurp(golden_log());
  EXPECT_NE(records_text.find("\"algorithm\":" + escaped), std::string::npos) << records_text;
  EXPECT_NE(log_text.find("algorithm=" + escaped), std::string::npos) << log_text;
  // The golden log is made from the same three records under the default name, so both logs must
  // have the same number of lines.
  EXPECT_EQ(std::count(log_text.begin(), log_text.end(), '\n'), std::count(golden_text.begin(), golden_text.end(), '\n'))
      << "the name must not break the log's lines";
  EXPECT_NE(slurp(ioh / "IOHprofiler_f1_F1.json").find("\"name\": " + escaped), std::string::npos);
  tolvex_record *read = nullptr;
  std::int64_t count = 0;
  ASSERT_EQ(tolvex_read_records(jsonl.c_str(), &read, &count, nullptr, 0), TOLVEX_OK);
  ASSERT_EQ(count, 3);
  for (std::int64_t i = 0; i < count; ++i) EXPECT_EQ(std::string(read[i].algorithm), name);
  // Another name, or none (the default "DE"), is another campaign.
  tolvex_record other = read[0];
  // The copy still shares the other pointers of the record it was read from, so it may only be
  // used before the records are freed below.
  other.algorithm = nullptr;
  char message[512];
  EXPECT_EQ(tolvex_campaign_difference(&read[0], &other, message, sizeof message), 1);
  EXPECT_EQ(std::string(message), "algorithm: " + escaped + " / \"DE\"");
  tolvex_free_records(read, count);
}

// The summary every front end prints: one row per objective and dimension,
// the median of an even count the mean of the middle two.
TEST(Records, SummaryRowsOfTheFixture) {
  Fixture f;
  std::size_t length = 0;
  // The first call, without a buffer, only reports the length, which does not include the
  // terminator. The second call gets one byte more, and the resize then drops it from the string.
  ASSERT_EQ(tolvex_summary(f.records.data(), 3, nullptr, 0, &length), TOLVEX_OK);
  std::string text(length + 1, '\0');
  ASSERT_EQ(tolvex_summary(f.records.data(), 3, text.data(), text.size(), &length), TOLVEX_OK);
  text.resize(length);
  const std::vector<std::vector<std::string>> rows = words_of_lines(text);
  ASSERT_EQ(rows.size(), 5u) << text;  // the plan, the columns, two rows, where it was summarised
  EXPECT_EQ(text.substr(text.rfind("\n#")), std::string("\n# summarised on ") + tolvex_platform() + "\n");
  EXPECT_EQ(text.substr(0, text.find('\n')),
            "# DE rand/1/bin (population 50, F 0.5, CR 0.9), budget 10000 x n evaluations, master seed "
            "12345678901234567890, 2 repetition(s); tolvex 0.1.0, math correct");
  // After objective, dimension and number of runs come the best, median and mean error. For
  // 0.355858 and 0.107687 the last two are both 0.463545 / 2 = 0.231772. Neither run got to zero,
  // hence 0/2, and both took 25 evaluations.
  EXPECT_EQ(rows[2], (std::vector<std::string>{"F1", "2", "2", "0.107687", "0.231772", "0.231772", "0/2", "25"}));
  EXPECT_EQ(rows[3], (std::vector<std::string>{"F4", "3", "1", "0", "0", "0", "1/1", "40"}));
  // No records, no table; a list that is not one sorted campaign, an error.
  ASSERT_EQ(tolvex_summary(nullptr, 0, nullptr, 0, &length), TOLVEX_OK);
  EXPECT_EQ(length, 0u);
  // Puts repetition 1 before repetition 0. The refusal must come even in the call that only asks
  // for the length.
  std::swap(f.records[0], f.records[1]);
  EXPECT_EQ(tolvex_summary(f.records.data(), 3, nullptr, 0, &length), TOLVEX_ERROR_BAD_ARGUMENT);
}

namespace {

// The summary of records made from (objective, dimension, repetition,
// evaluations, best error) rows of one campaign.
struct Row {
  int objective, dimension, repetition;
  std::int64_t evaluations;
  double best_error;
};

// Turns rows into records and returns their summary. The rows must be sorted and lie within the
// plan: objectives 1 and 4, dimensions 2 and 3, repetitions 0 to 2.
std::string summary_of(const std::vector<Row> &rows, int optimiser, const char *algorithm, std::int64_t budget) {
  static const int objectives[2] = {1, 4};
  static const int dimensions[2] = {2, 3};
  // Sized once before the loop, because each record keeps the address of its element and growth
  // would move them.
  std::vector<tolvex_trace_point> traces(rows.size());
  std::vector<tolvex_record> records;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const Row &row = rows[i];
    // The trace is a single point at the run's last evaluation. The summary accepts that, but the
    // records reader wants a trace from evaluation 1 on, so these records are not meant for a
    // round trip through a file.
    traces[i] = {row.evaluations, row.best_error};
    tolvex_record r{};
    r.settings = {row.objective, row.dimension, row.repetition, optimiser, budget, 7};
    if (optimiser == TOLVEX_OPTIMISER_DE) {
      r.settings.parameters[0] = 50;
      r.settings.parameters[1] = 0.5;
      r.settings.parameters[2] = 0.9;
    }
    r.version = "0.1.0";
    r.math = "correct";
    r.algorithm = algorithm;
    r.plan = {2, objectives, 2, dimensions, 3, budget, 0};
    r.result = {row.evaluations, row.best_error, 1, &traces[i]};
    records.push_back(r);
  }
  std::size_t length = 0;
  // A refusal comes back as text, so the caller's comparison fails with "(refused)" in its output.
  if (tolvex_summary(records.data(), static_cast<std::int64_t>(records.size()), nullptr, 0, &length) != TOLVEX_OK) {
    return "(refused)";
  }
  std::string text(length + 1, '\0');
  tolvex_summary(records.data(), static_cast<std::int64_t>(records.size()), text.data(), text.size(), &length);
  text.resize(length);
  return text;
}

}  // namespace

// Errors as large as the largest double (a program's NaN point scores that)
// keep the mean and the median finite; a run that ended before its budget
// without reaching a target is named; the user's optimiser is called by its
// name.
TEST(Records, SummaryNeitherOverflowsNorHidesEarlyEnds) {
  // Adding two such errors already gives infinity, so neither the mean nor the median of an even
  // count can be formed from a plain sum. The F4 group has two runs to cover that median.
  const double big = DBL_MAX;
  const std::string large = summary_of({{1, 2, 0, 50, big}, {1, 2, 1, 50, big}, {1, 2, 2, 50, big},
                                        {4, 3, 0, 50, big}, {4, 3, 1, 50, big}},
                                       TOLVEX_OPTIMISER_DE, nullptr, 50);
  EXPECT_EQ(large.find("inf"), std::string::npos) << large;
  const std::vector<std::vector<std::string>> rows = words_of_lines(large);
  ASSERT_EQ(rows.size(), 5u) << large;
  const std::string max = "1.79769e+308";
  EXPECT_EQ(rows[2], (std::vector<std::string>{"F1", "2", "3", max, max, max, "0/3", "50"})) << large;
  EXPECT_EQ(rows[3], (std::vector<std::string>{"F4", "3", "2", max, max, max, "0/2", "50"})) << large;
  // These runs used all 50 evaluations, so however bad their errors are, none of them ended early.
  EXPECT_EQ(large.find("# note"), std::string::npos) << large;

  // Groups whose median and mean differ, so that neither passes for the other.
  const std::string spread = summary_of({{1, 2, 0, 50, 1.0}, {1, 2, 1, 50, 6.0}, {1, 2, 2, 50, 2.0},
                                         {4, 3, 0, 50, 9.0}, {4, 3, 1, 50, 0.0}, {4, 3, 2, 50, 0.0}},
                                        TOLVEX_OPTIMISER_DE, nullptr, 50);
  const std::vector<std::vector<std::string>> spread_rows = words_of_lines(spread);
  ASSERT_EQ(spread_rows.size(), 5u) << spread;
  // Errors 1, 6 and 2 have the best 1, the median 2 and the mean 9 / 3 = 3. The F4 row below, from
  // 9, 0 and 0, has the median 0 and the mean 3, and two of its three runs reached zero.
  EXPECT_EQ(spread_rows[2], (std::vector<std::string>{"F1", "2", "3", "1", "2", "3", "0/3", "50"})) << spread;
  EXPECT_EQ(spread_rows[3], (std::vector<std::string>{"F4", "3", "3", "0", "0", "3", "2/3", "50"})) << spread;

  const std::string mine = summary_of({{1, 2, 0, 1, 3.5}, {1, 2, 1, 20000, 0.25}}, TOLVEX_OPTIMISER_USER, "my-es",
                                      20000);
  // Searching backwards from position 0 makes this a "starts with" test. The plan's budget is not
  // 0 here, so it is printed as a plain number and not as a multiple of n.
  EXPECT_EQ(mine.rfind("# my-es, budget 20000 evaluations", 0), 0u) << mine;
  EXPECT_NE(mine.find("# note: 1 run(s) ended before their budget without reaching a target (F1 n=2 repetition 0 "
                      "after 1 of 20000 evaluations)"),
            std::string::npos)
      << mine;
}

// The campaign's runs in the order every front end takes them, and its
// shards: every k-th run, together all of them once.
TEST(Records, PlanRunsInCampaignOrderAndShards) {
  const int objectives[2] = {1, 4}, dimensions[2] = {2, 3};
  const tolvex_plan plan{2, objectives, 2, dimensions, 2, 0};
  std::vector<tolvex_run_key> all(8);
  ASSERT_EQ(tolvex_plan_runs(&plan, 0, 1, all.data(), 8), 8);
  // The repetition changes fastest, then the dimension, then the objective, which is the same
  // order the writers require of their records.
  const int expected[8][3] = {{1, 2, 0}, {1, 2, 1}, {1, 3, 0}, {1, 3, 1}, {4, 2, 0}, {4, 2, 1}, {4, 3, 0}, {4, 3, 1}};
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(std::tie(all[i].objective, all[i].dimension, all[i].repetition),
              std::tie(expected[i][0], expected[i][1], expected[i][2]));
  }
  std::vector<int> seen(8, 0);
  for (int shard = 0; shard < 3; ++shard) {
    tolvex_run_key keys[8];
    const std::int64_t count = tolvex_plan_runs(&plan, shard, 3, keys, 8);
    // Shard s of 3 takes the positions s, s + 3, s + 6 and so on: 0, 3, 6 for the first, 1, 4, 7
    // for the second and 2, 5 for the last.
    EXPECT_EQ(count, shard < 2 ? 3 : 2);
    for (std::int64_t k = 0; k < count; ++k) {
      const int position = static_cast<int>(3 * k + shard);
      EXPECT_EQ(keys[k].repetition, all[position].repetition);
      EXPECT_EQ(keys[k].dimension, all[position].dimension);
      ++seen[position];
    }
  }
  // Exactly one visit to each position shows both that no run is lost and that no two shards
  // repeat one.
  EXPECT_EQ(seen, std::vector<int>(8, 1));
  // Shards are numbered from 0, so with three of them the number 3 is already out of range.
  EXPECT_EQ(tolvex_plan_runs(&plan, 3, 3, nullptr, 0), TOLVEX_ERROR_BAD_ARGUMENT);
  EXPECT_EQ(tolvex_plan_runs(&plan, 0, 0, nullptr, 0), TOLVEX_ERROR_BAD_ARGUMENT);
  EXPECT_EQ(tolvex_plan_runs(&plan, 0, 1, nullptr, 0), 8);  // the count alone
}

// The reader's and the parsers' messages name the field and the value in
// the library's words: never a JSON library's or the C++ library's own
// ("[json.exception...]", "stoull"), never raw bytes or a line break.
TEST(Records, MessagesNameTheFieldNeverTheirInternals) {
  Fixture f;
  const fs::path sound = scratch("sound.jsonl");
  ASSERT_EQ(tolvex_write_records(f.records.data(), 1, sound.c_str()), TOLVEX_OK);
  const std::string line = slurp(sound);
  // Edits a copy of the sound line. If the text to replace is not there, the expectation reports
  // it, so a change in the written format cannot quietly leave a case with an unaltered line.
  const auto replaced = [&](const std::string &from, const std::string &to) {
    std::string out = line;
    const std::size_t at = out.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? out : out.replace(at, from.size(), to);
  };
  // Built from the record's own seed so that it matches the line as written, where the seed is a
  // string. The first case replaces it by 2^64, one more than the largest 64-bit value.
  const std::string seed = "\"master_seed\":\"" + std::to_string(f.records[0].settings.master_seed) + "\"";
  // The edits keep the line valid JSON, so the reader gets as far as the fields. The "campaign"
  // case closes that object early and leaves its real content under "y", where it must not be
  // found.
  const struct {
    std::string line, reason;
  } cases[] = {
      {replaced(seed, "\"master_seed\":\"18446744073709551616\""),
       "master_seed is a whole number from 0 to 18446744073709551615 in a string, not \"18446744073709551616\""},
      {replaced(seed, "\"master_seed\":12"), "master_seed is a string, not 12"},
      {replaced("\"tolvex_version\":\"0.1.0\"", "\"tolvex_version\":\"\\u0000\""), "tolvex_version is a name of printable text"},
      {replaced("\"tolvex_version\":\"0.1.0\"", "\"tolvex_version\":7"), "tolvex_version is a string, not 7"},
      {replaced("\"objective\":\"F1\"", "\"objective\":1"), "objective is a string, not 1"},
      {replaced("\"objective\":\"F1\",", ""), "no field objective"},
      {replaced("\"campaign\":{", "\"campaign\":{\"x\":1},\"y\":{"), "no field objectives"},
      {replaced("\"budget\":", "\"target\":\"x\",\"budget\":"), "target is a number, not \"x\""},
  };
  for (const auto &c : cases) {
    const fs::path bad = scratch("bad.jsonl");
    std::ofstream(bad, std::ios::binary) << c.line;
    tolvex_record *read = nullptr;
    std::int64_t count = 0;
    char error[512] = "";
    EXPECT_EQ(tolvex_read_records(bad.c_str(), &read, &count, error, sizeof error), TOLVEX_ERROR_BAD_ARGUMENT) << c.line;
    EXPECT_NE(std::string(error).find(c.reason), std::string::npos) << c.reason << " <- " << error;
    for (const char *internal : {"json.exception", "stoull", "type_error"}) {
      EXPECT_EQ(std::string(error).find(internal), std::string::npos) << error;
    }
  }
  // A parameter's name as given, quoted: its bytes that are not text as \xNN.
  char error[512] = "";
  int index = 0;
  double value = 0;
  // The value "1" is fine, so the refusal is about the name. The newline and the byte 0xFF must
  // appear as \x0A and \xFF, which keeps the message on one line of valid text.
  EXPECT_EQ(tolvex_parse_parameter(tolvex_find_optimiser("de"), "x\ny\xff", "1", &index, &value, error, sizeof error),
            TOLVEX_ERROR_BAD_ARGUMENT);
  EXPECT_NE(std::string(error).find("de has no parameter 'x\\x0Ay\\xFF' (its parameters: population, F, CR)"),
            std::string::npos) << error;
  // A resume with a target over a campaign without one names the target.
  tolvex_record targeted = f.records[0];
  targeted.settings.target = 1e-3;
  char message[512] = "";
  EXPECT_EQ(tolvex_campaign_difference(&f.records[0], &targeted, message, sizeof message), 1);
  // Only the beginning is compared, which leaves open how the value 1e-3 is printed. A target of 0
  // counts as having none.
  EXPECT_EQ(std::string(message).rfind("target: (none) / ", 0), 0u) << message;
}

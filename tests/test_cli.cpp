// The tolvex tool, run as a user runs it.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <tuple>

#include "support.h"
#include "tolvex/suite.h"

using namespace tolvex_test;

namespace {

struct Result {
  int status;
  std::string out, err;
};

// Per-test file names: CTest runs the tests of this file in parallel.
std::string temp_path(const std::string &name) {
  return std::string(TOLVEX_TEST_TMPDIR) + "/" + testing::UnitTest::GetInstance()->current_test_info()->name() +
         "." + name;
}

std::string slurp(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void write(const std::string &path, const std::string &text) { std::ofstream(path, std::ios::binary) << text; }

// Runs `tolvex ARGS` with stdin from `input`; captures both streams.
Result tolvex(const std::string &args, const std::string &input = "") {
  const std::string in = temp_path("stdin.txt"), out = temp_path("stdout.txt"), err = temp_path("stderr.txt");
  write(in, input);
  std::string command = std::string(TOLVEX_CLI) + " " + args + " < " + in + " > " + out + " 2> " + err;
  int raw = std::system(command.c_str());
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, slurp(out), slurp(err)};
}

std::vector<std::string> lines(const std::string &text) {
  std::vector<std::string> out;
  std::stringstream s(text);
  for (std::string line; std::getline(s, line);) out.push_back(line);
  return out;
}

}  // namespace

TEST(Cli, EveryCommandHasHelp) {
  for (const char *command : {"", "list", "eval", "optimum", "run", "merge"}) {
    Result r = tolvex(std::string(command) + " --help");
    EXPECT_EQ(r.status, 0) << command;
    EXPECT_NE(r.out.find("Usage"), std::string::npos) << command;
  }
  Result r = tolvex("frobnicate");
  EXPECT_EQ(r.status, 2);
  EXPECT_FALSE(r.err.empty());
}

TEST(Cli, ListFormats) {
  Result table = tolvex("list");
  ASSERT_EQ(table.status, 0);
  // The header, 19 objectives, a blank line and the math mode.
  ASSERT_EQ(lines(table.out).size(), 22u);
  EXPECT_EQ(lines(table.out)[21].rfind(std::string("math: ") + tolvex_math(), 0), 0u) << lines(table.out)[21];
  Result version = tolvex("--version");
  EXPECT_NE(version.out.find(std::string("math: ") + tolvex_math()), std::string::npos) << version.out;
  Result csv = tolvex("list --format csv");
  ASSERT_EQ(csv.status, 0);
  EXPECT_EQ(lines(csv.out).size(), 20u);
  EXPECT_EQ(lines(csv.out)[4].rfind("F4,Shifted_Rastrigin,1,1000,rastrigin,,-330,-5,5,-5,5,", 0), 0u);
  Result json = tolvex("list --format json");
  ASSERT_EQ(json.status, 0);
  EXPECT_NE(json.out.find("\"label\": \"F19\""), std::string::npos);
}

TEST(Cli, EvalValuesEqualDirectCallsBitForBit) {
  // Mixed separators and number forms; the batch path must not move a bit.
  std::vector<double> points = random_point(50 * 7, -5, 5, 8);
  std::string text;
  for (int k = 0; k < 50; ++k) {
    for (int j = 0; j < 7; ++j) {
      char cell[64];
      std::snprintf(cell, sizeof cell, k % 2 == 0 ? "%.17g" : "%a", points[k * 7 + j]);
      text += cell;
      text += j == 6 ? "\n" : (j % 3 == 0 ? ", " : (j % 3 == 1 ? "\t" : " "));
    }
  }
  const std::string file = temp_path("points.txt");
  write(file, text);
  for (const ObjectiveInfo &o : objectives()) {
    if (o.min_n > 7) continue;
    Result plain = tolvex(std::string("eval ") + o.label + " " + file);
    Result hex = tolvex(std::string("eval ") + o.name + " - --hex", text);
    Result ext = tolvex(std::string("eval ") + o.label + " " + file + " --extended --threads 2");
    ASSERT_EQ(plain.status, 0) << plain.err;
    ASSERT_EQ(hex.status, 0) << hex.err;
    ASSERT_EQ(ext.status, 0) << ext.err;
    std::vector<std::string> p = lines(plain.out), h = lines(hex.out), e = lines(ext.out);
    ASSERT_EQ(p.size(), 50u);
    ASSERT_EQ(h.size(), 50u);
    ASSERT_EQ(e.size(), 50u);
    for (int k = 0; k < 50; ++k) {
      const double *x = points.data() + k * 7;
      EXPECT_TRUE(same_bits(std::strtod(p[k].c_str(), nullptr), o.twin(7, x))) << o.label << " " << p[k];
      EXPECT_TRUE(same_bits(std::strtod(h[k].c_str(), nullptr), o.twin(7, x))) << o.label << " " << h[k];
      EXPECT_TRUE(same_bits(std::strtold(e[k].c_str(), nullptr), o.extended(7, x))) << o.label << " " << e[k];
    }
  }
}

TEST(Cli, EvalRejectsBadInputNamingLineAndColumn) {
  const struct {
    std::string args, input, message;
    std::size_t values_before_error;
  } cases[] = {
      {"eval F1", "1 2 3\n4 5 x6\n7 8 9\n", "line 2, column 5", 1},
      {"eval F1", "1 2 3\n4 5\n", "line 2, column 1", 1},
      {"eval F1", "1,2,3\n4,,5,6,7\n", "line 2, column 1", 1},
      {"eval F12", "1 2 3\n", "line 1, column 1", 0},
      {"eval F99", "1 2 3\n", "unknown objective", 0},
      {"eval F1", "1 2 0x1.8p+1junk\n", "line 1, column 5", 0},
  };
  for (const auto &c : cases) {
    Result r = tolvex(c.args, c.input);
    EXPECT_EQ(r.status, 2) << c.input;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.input << " -> " << r.err;
    EXPECT_EQ(lines(r.out).size(), c.values_before_error) << c.input;
  }
}

TEST(Cli, OptimumPrintsValueAndLocation) {
  Result r = tolvex("optimum F19 --dim 3 --hex");
  ASSERT_EQ(r.status, 0);
  std::vector<std::string> out = lines(r.out);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(std::strtold(out[0].c_str(), nullptr), 1.0L);  // the empty Schwefel 2.22 part
  std::stringstream xs(out[1]);
  for (int i = 0; i < 3; ++i) {
    std::string token;
    xs >> token;
    EXPECT_TRUE(same_bits(std::strtod(token.c_str(), nullptr), f19[i]));
  }
  EXPECT_EQ(tolvex("optimum F12 --dim 3").status, 2);
}

TEST(Cli, ShardsMergeIntoTheWholeRunsLog) {
  const std::string shape = "run --objectives F1,F9,F14 --dims 4,6 --reps 3 --budget 700";
  const std::string campaign = shape + " --seed 42";
  ASSERT_EQ(tolvex(campaign + " --threads 3 --log " + temp_path("whole.csv")).status, 0);
  std::string parts;
  for (int i = 0; i < 3; ++i) {
    std::string part = temp_path("part" + std::to_string(i) + ".csv");
    ASSERT_EQ(tolvex(campaign + " --threads 1 --shard " + std::to_string(i) + "/3 --log " + part).status, 0);
    parts += " " + part;
  }
  Result merged = tolvex("merge -o " + temp_path("merged.csv") + parts);
  ASSERT_EQ(merged.status, 0) << merged.err;
  const std::string whole = slurp(temp_path("whole.csv"));
  EXPECT_EQ(slurp(temp_path("merged.csv")), whole);
  EXPECT_EQ(lines(whole)[1], "objective,dimension,repetition,optimiser,master_seed,evaluations,best_error");

  // A part given twice, a part left out, a different campaign.
  Result duplicate = tolvex("merge" + parts + " " + temp_path("part1.csv"));
  EXPECT_EQ(duplicate.status, 2);
  EXPECT_NE(duplicate.err.find("is in both"), std::string::npos);
  Result missing = tolvex("merge " + temp_path("part0.csv") + " " + temp_path("part2.csv"));
  EXPECT_EQ(missing.status, 2);
  EXPECT_NE(missing.err.find("missing run"), std::string::npos);
  ASSERT_EQ(tolvex(shape + " --seed 43 --shard 1/3 --log " + temp_path("other.csv")).status, 0);
  Result mixed = tolvex("merge " + temp_path("part0.csv") + " " + temp_path("other.csv") + " " +
                        temp_path("part2.csv"));
  EXPECT_EQ(mixed.status, 2);
  EXPECT_NE(mixed.err.find("different campaigns"), std::string::npos);
}

TEST(Cli, RunPrintsItsPlanAndTable) {
  Result r = tolvex("run --objectives F1 --dims 10 --reps 2");
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<std::string> out = lines(r.out);
  ASSERT_EQ(out.size(), 3u) << r.out;
  // The plan: optimiser and its settings, budget, seed, library and math.
  for (const char *part : {"DE rand/1/bin (population 50, F 0.5, CR 0.9)", "budget 10000 x n evaluations",
                           "master seed 1", "2 repetition(s)", "math "}) {
    EXPECT_NE(out[0].find(part), std::string::npos) << part << " in " << out[0];
  }
  EXPECT_EQ(out[1].rfind("objective", 0), 0u) << out[1];  // every column has a header
  EXPECT_NE(out[1].find("solved (<1e-8)"), std::string::npos);
  std::stringstream row(out[2]);
  std::string label, solved;
  int n, runs;
  double best, median, mean;
  long long evaluations;
  row >> label >> n >> runs >> best >> median >> mean >> solved >> evaluations;
  EXPECT_EQ(label, "F1");
  EXPECT_EQ(runs, 2);
  EXPECT_LT(mean, 1e-8);  // DE's default budget at n = 10 solves the sphere
  EXPECT_EQ(solved, "2/2");
  EXPECT_EQ(evaluations, 100000);
  EXPECT_EQ(tolvex("run --objectives F12 --dims 2").status, 2);
  EXPECT_EQ(tolvex("run --shard 3/3").status, 2);
}

// Ctrl-C (SIGINT) and a scheduler's time limit (SIGTERM) stop a campaign the
// same way: exit 130 or 143, with the runs completed so far written whole.
TEST(Cli, StopSignalsKeepTheCompletedRuns) {
  for (const auto &[signal_number, code, word] : {std::tuple{SIGINT, 130, "interrupted"},
                                                   std::tuple{SIGTERM, 143, "terminated"}}) {
    const std::string log = temp_path(std::string(word) + ".csv"), err = temp_path(std::string(word) + ".err");
    const std::string command = std::string("exec ") + TOLVEX_CLI +
                                " run --objectives F9 --dims 100 --reps 2000 --budget 5000 --threads 2 --log " + log +
                                " > /dev/null 2> " + err;
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char *>(nullptr));
      _exit(127);
    }
    usleep(2000 * 1000);
    kill(child, signal_number);
    int raw = 0;
    ASSERT_EQ(waitpid(child, &raw, 0), child);
    ASSERT_TRUE(WIFEXITED(raw)) << word;
    EXPECT_EQ(WEXITSTATUS(raw), code) << word;
    EXPECT_NE(slurp(err).find(word), std::string::npos) << slurp(err);
    std::vector<std::string> rows = lines(slurp(log));
    ASSERT_GE(rows.size(), 2u) << word;
    std::map<std::string, std::string> last_row;  // repetition -> its last evaluations field
    for (std::size_t i = 2; i < rows.size(); ++i) {
      std::vector<std::string> f;
      std::stringstream s(rows[i]);
      for (std::string cell; std::getline(s, cell, ',');) f.push_back(cell);
      ASSERT_EQ(f.size(), 7u) << rows[i];
      last_row[f[2]] = f[5];
    }
    EXPECT_GT(last_row.size(), 0u) << word;    // some runs completed
    EXPECT_LT(last_row.size(), 2000u) << word;  // and the campaign really was cut short
    for (const auto &[repetition, evaluations] : last_row) EXPECT_EQ(evaluations, "5000") << repetition;
  }
}

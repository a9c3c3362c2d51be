// The tolvex tool, run as a user runs it.
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cerrno>
#include <cstring>
#include <filesystem>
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

// Per-test file names: CTest runs the tests of this file in parallel. A
// test's first call clears what an earlier run of the same test left (an
// existing records file is refused, as a user's would be).
std::string temp_path(const std::string &name) {
  const std::string test = testing::UnitTest::GetInstance()->current_test_info()->name();
  static std::string cleared;
  if (cleared != test) {
    cleared = test;
    for (const auto &entry : std::filesystem::directory_iterator(TOLVEX_TEST_TMPDIR)) {
      if (entry.path().filename().string().rfind(test + ".", 0) == 0) std::filesystem::remove_all(entry.path());
    }
  }
  return std::string(TOLVEX_TEST_TMPDIR) + "/" + test + "." + name;
}

void write(const std::string &path, const std::string &text) { std::ofstream(path, std::ios::binary) << text; }

// Runs `tolvex ARGS` with stdin from `input`; captures both streams.
Result run_tolvex(const std::string &args, const std::string &input = "") {
  const std::string in = temp_path("stdin.txt"), out = temp_path("stdout.txt"), err = temp_path("stderr.txt");
  write(in, input);
  // A command that should end at once but hangs fails the test (timeout: 124).
  std::string command = "timeout 300 " + std::string(TOLVEX_CLI) + " " + args + " < " + in + " > " + out + " 2> " + err;
  int raw = std::system(command.c_str());
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, slurp(out), slurp(err)};
}

// Runs `tolvex ARGS` with its standard output sent to `stdout_path` (a file,
// or /dev/full); captures stderr.
Result tolvex_to(const std::string &args, const std::string &stdout_path, const std::string &input = "") {
  const std::string in = temp_path("stdin.txt"), err = temp_path("stderr.txt");
  write(in, input);
  std::string command =
      "timeout 300 " + std::string(TOLVEX_CLI) + " " + args + " < " + in + " > " + stdout_path + " 2> " + err;
  int raw = std::system(command.c_str());
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, "", slurp(err)};
}

// Starts `sh -c COMMAND` (which should exec the tool, so that the pid is the
// tool's) and returns its pid.
pid_t start_shell(const std::string &command) {
  pid_t child = fork();
  if (child == 0) {
    execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char *>(nullptr));
    _exit(127);
  }
  return child;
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
    Result r = run_tolvex(std::string(command) + " --help");
    EXPECT_EQ(r.status, 0) << command;
    EXPECT_NE(r.out.find("Usage"), std::string::npos) << command;
  }
  // The Python commands name the tool as it was typed, not python -m tolvex.
  // (Python cannot load a sanitizer's build of the libraries: as for the
  // Python tests, that is left to the other builds.)
  for (const char *command : {"report", "reference verify"}) {
    if (!std::string(TOLVEX_TEST_SANITIZER).empty()) break;
    Result r = run_tolvex(std::string(command) + " --help");
    EXPECT_EQ(r.status, 0) << command << ": " << r.err;
    // argparse wraps the usage line where the path is long: a space or a newline follows.
    const std::string usage = std::string("usage: ") + TOLVEX_CLI + " " + command;
    EXPECT_EQ(r.out.rfind(usage, 0), 0u) << r.out;
    EXPECT_TRUE(r.out.size() > usage.size() && std::isspace(static_cast<unsigned char>(r.out[usage.size()])))
        << r.out;
  }
  // Typed as a user types it (found on PATH), the usage line says "tolvex",
  // not the path it was found at.
  const std::string folder = std::filesystem::path(TOLVEX_CLI).parent_path().string();
  const std::string typed = temp_path("typed.txt");
  ASSERT_EQ(std::system(("PATH=" + folder + ":$PATH tolvex run --help > " + typed).c_str()), 0);
  EXPECT_NE(slurp(typed).find("Usage: tolvex run [OPTIONS]"), std::string::npos) << slurp(typed);
  Result r = run_tolvex("frobnicate");
  EXPECT_EQ(r.status, 2);
  EXPECT_FALSE(r.err.empty());
}

TEST(Cli, ListFormats) {
  Result table = run_tolvex("list");
  ASSERT_EQ(table.status, 0);
  // The header, 19 objectives, a blank line and the math mode.
  ASSERT_EQ(lines(table.out).size(), 22u);
  EXPECT_EQ(lines(table.out)[21].rfind(std::string("math: ") + tolvex_math(), 0), 0u) << lines(table.out)[21];
  // Aligned columns under named headers, whatever the names' lengths.
  const std::vector<std::string> table_lines = lines(table.out);
  for (const char *header : {"label", "name", "dims", "shift vector", "bias", "optimum region", "search domain"}) {
    EXPECT_NE(table_lines[0].find(header), std::string::npos) << header;
  }
  const std::size_t dims = table_lines[0].find("dims"), domain = table_lines[0].find("search domain");
  for (std::size_t i = 1; i <= 19; ++i) {
    const std::string &row = table_lines[i];
    EXPECT_EQ(row.rfind(' ', row.find("..")) + 1, dims) << row;  // the dims cell, e.g. "4..1000"
    EXPECT_EQ(row.rfind("  [") + 2, domain) << row;              // the last box is the search domain
  }
  Result version = run_tolvex("--version");
  EXPECT_NE(version.out.find(std::string("math: ") + tolvex_math()), std::string::npos) << version.out;
  Result csv = run_tolvex("list --format csv");
  ASSERT_EQ(csv.status, 0);
  EXPECT_EQ(lines(csv.out).size(), 20u);
  EXPECT_EQ(lines(csv.out)[4].rfind("F4,Shifted_Rastrigin,1,1000,rastrigin,,-330,-5,5,-5,5,", 0), 0u);
  Result json = run_tolvex("list --format json");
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
    Result plain = run_tolvex(std::string("eval ") + o.label + " " + file);
    Result hex = run_tolvex(std::string("eval ") + o.name + " - --hex", text);
    Result ext = run_tolvex(std::string("eval ") + o.label + " " + file + " --extended --threads 2");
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
    Result r = run_tolvex(c.args, c.input);
    EXPECT_EQ(r.status, 2) << c.input;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.input << " -> " << r.err;
    EXPECT_EQ(lines(r.out).size(), c.values_before_error) << c.input;
  }
}

TEST(Cli, OptimumPrintsValueAndLocation) {
  Result r = run_tolvex("optimum F19 --dim 3 --hex");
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
  EXPECT_EQ(run_tolvex("optimum F12 --dim 3").status, 2);
}

TEST(Cli, ShardsMergeIntoTheWholeRunsLog) {
  const std::string shape = "run --objectives F1,F9,F14 --dims 4,6 --reps 3 --budget 700";
  const std::string campaign = shape + " --seed 42";
  ASSERT_EQ(run_tolvex(campaign + " --threads 3 --log " + temp_path("whole.csv")).status, 0);
  std::string parts;
  for (int i = 0; i < 3; ++i) {
    std::string part = temp_path("part" + std::to_string(i));
    ASSERT_EQ(run_tolvex(campaign + " --threads 1 --shard " + std::to_string(i) + "/3 --records " + part +
                     ".jsonl --log " + part + ".csv").status, 0);
    parts += " " + part + ".jsonl";
  }
  Result merged = run_tolvex("merge -o " + temp_path("merged.csv") + parts);
  ASSERT_EQ(merged.status, 0) << merged.err;
  const std::string whole = slurp(temp_path("whole.csv"));
  EXPECT_EQ(slurp(temp_path("merged.csv")), whole);
  EXPECT_EQ(lines(whole)[2], "objective,dimension,repetition,optimiser,master_seed,evaluations,best_error");

  // A part given twice is an identical copy, dropped; a part left out, a
  // different campaign, and a CSV log (an output only) are refused.
  Result duplicate = run_tolvex("merge -o " + temp_path("twice.csv") + parts + " " + temp_path("part1.jsonl"));
  EXPECT_EQ(duplicate.status, 0) << duplicate.err;
  EXPECT_EQ(slurp(temp_path("twice.csv")), whole);
  Result missing = run_tolvex("merge " + temp_path("part0.jsonl") + " " + temp_path("part2.jsonl"));
  EXPECT_EQ(missing.status, 2);
  EXPECT_NE(missing.err.find("missing run F1 n=4 repetition 1"), std::string::npos) << missing.err;
  ASSERT_EQ(run_tolvex(shape + " --seed 43 --shard 1/3 --records " + temp_path("other.jsonl")).status, 0);
  Result mixed = run_tolvex("merge " + temp_path("part0.jsonl") + " " + temp_path("other.jsonl") + " " +
                        temp_path("part2.jsonl"));
  EXPECT_EQ(mixed.status, 2);
  EXPECT_NE(mixed.err.find("different campaigns: master_seed: 42 / 43"), std::string::npos) << mixed.err;
  Result log = run_tolvex("merge " + temp_path("part0.csv") + " " + temp_path("part1.jsonl"));
  EXPECT_EQ(log.status, 2);
  EXPECT_NE(log.err.find("part0.csv is a CSV log, an output only"), std::string::npos) << log.err;
}

TEST(Cli, RunPrintsItsPlanAndTable) {
  Result r = run_tolvex("run --objectives F1 --dims 10 --reps 2");
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<std::string> out = lines(r.out);
  ASSERT_EQ(out.size(), 4u) << r.out;
  // The plan: optimiser and its settings, budget, seed, library and math;
  // at the end, this machine and its math path.
  EXPECT_EQ(out[3].rfind("# summarised on x86-64; extended arithmetic: x87 hardware; math: ", 0), 0u) << out[3];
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
  EXPECT_EQ(run_tolvex("run --objectives F12 --dims 2").status, 2);
  const auto shard = run_tolvex("run --shard 3/3");
  EXPECT_EQ(shard.status, 2);
  EXPECT_NE(shard.err.find("--shard: a shard is i/k"), std::string::npos) << shard.err;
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
    pid_t child = start_shell(command);
    ASSERT_GE(child, 0);
    usleep(2000 * 1000);
    kill(child, signal_number);
    int raw = 0;
    ASSERT_EQ(waitpid(child, &raw, 0), child);
    ASSERT_TRUE(WIFEXITED(raw)) << word;
    EXPECT_EQ(WEXITSTATUS(raw), code) << word;
    EXPECT_NE(slurp(err).find(word), std::string::npos) << slurp(err);
    // (Nothing to resume without a records file: the message says so.)
    EXPECT_NE(slurp(err).find("runs completed and kept (without --records FILE there is nothing to resume)"),
              std::string::npos) << slurp(err);
    std::vector<std::string> rows = lines(slurp(log));
    ASSERT_GE(rows.size(), 2u) << word;
    std::map<std::string, std::string> last_row;  // repetition -> its last evaluations field
    for (std::size_t i = 3; i < rows.size(); ++i) {  // after the title, campaign and column lines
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

namespace {

// Every file under `folder`, by relative path, with its bytes.
std::map<std::string, std::string> folder_contents(const std::string &folder) {
  std::map<std::string, std::string> files;
  for (const auto &entry : std::filesystem::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file()) {
      files[std::filesystem::relative(entry.path(), folder).string()] = slurp(entry.path().string());
    }
  }
  return files;
}

// Starts `tolvex ARGS` and kills it with SIGKILL once `records` holds at least
// `lines` whole lines (or when it ends by itself first).
void kill_after_lines(const std::string &args, const std::string &records, std::size_t lines, const std::string &err,
                      int signal_number = SIGKILL) {
  const std::string command = std::string("exec ") + TOLVEX_CLI + " " + args + " > /dev/null 2> " + err;
  pid_t child = start_shell(command);
  ASSERT_GE(child, 0);
  int raw = 0;
  for (int waited_ms = 0; waited_ms < 120000; ++waited_ms) {
    if (waitpid(child, &raw, WNOHANG) == child) return;  // done before the kill
    const std::string text = slurp(records);
    if (static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) >= lines) break;
    usleep(1000);
  }
  kill(child, signal_number);
  ASSERT_EQ(waitpid(child, &raw, 0), child);
}

}  // namespace

// A campaign killed outright (SIGKILL: nothing runs at exit) keeps every run
// whose record it had appended; --resume runs the rest, and the files are the
// bytes an uninterrupted campaign writes, however often it was killed.
TEST(Cli, KilledCampaignsResumeToTheSameFiles) {
  const std::string campaign = "run --objectives F5,F9 --dims 5,10 --reps 6 --budget 300000 --seed 3 --threads 2";
  const std::string reference = temp_path("reference");
  std::filesystem::remove_all(reference + ".ioh");
  Result whole = run_tolvex(campaign + " --records " + reference + ".jsonl --log " + reference + ".csv --ioh " +
                        reference + ".ioh");
  ASSERT_EQ(whole.status, 0) << whole.err;
  ASSERT_EQ(lines(slurp(reference + ".jsonl")).size(), 24u);

  struct Case {
    const char *name;
    std::vector<std::size_t> kill_at;  // lines in the file at each kill, one kill per start
    bool torn;                          // a half-written line left at the end
  };
  const Case cases[] = {{"after the first run", {1}, false},
                        {"halfway, then again while resuming", {12, 18}, false},
                        {"with a torn last line", {5}, true}};
  for (const Case &c : cases) {
    const std::string part = temp_path("part" + std::to_string(&c - cases));
    std::filesystem::remove(part + ".jsonl");
    std::filesystem::remove_all(part + ".ioh");
    std::string resume;
    for (std::size_t lines_at_kill : c.kill_at) {
      kill_after_lines(campaign + " --records " + part + ".jsonl" + resume, part + ".jsonl", lines_at_kill,
                       part + ".err");
      resume = " --resume";
    }
    const std::size_t kept = lines(slurp(part + ".jsonl")).size();
    EXPECT_GE(kept, c.kill_at.back()) << c.name << ": completed runs were not kept";
    EXPECT_LT(kept, 24u) << c.name << ": the kill came too late to test anything";
    if (c.torn) std::ofstream(part + ".jsonl", std::ios::app | std::ios::binary) << "{\"objective\": \"F9\", \"dimen";
    Result resumed = run_tolvex(campaign + " --records " + part + ".jsonl --resume --log " + part + ".csv --ioh " + part +
                            ".ioh");
    ASSERT_EQ(resumed.status, 0) << c.name << ": " << resumed.err;
    EXPECT_EQ(resumed.err.find("incomplete last line") != std::string::npos, c.torn) << c.name << ": " << resumed.err;
    EXPECT_EQ(slurp(part + ".jsonl"), slurp(reference + ".jsonl")) << c.name;
    EXPECT_EQ(slurp(part + ".csv"), slurp(reference + ".csv")) << c.name;
    EXPECT_EQ(folder_contents(part + ".ioh"), folder_contents(reference + ".ioh")) << c.name;
  }

  // A file of another campaign is refused, naming what differs.
  const std::string other = temp_path("other.jsonl");
  std::filesystem::copy_file(reference + ".jsonl", other, std::filesystem::copy_options::overwrite_existing);
  Result refused = run_tolvex("run --objectives F5,F9 --dims 5,10 --reps 6 --budget 300000 --seed 4 --records " + other +
                          " --resume");
  EXPECT_EQ(refused.status, 2);
  EXPECT_NE(refused.err.find("different campaign"), std::string::npos) << refused.err;
  EXPECT_NE(refused.err.find("seed"), std::string::npos) << refused.err;
  EXPECT_EQ(slurp(other), slurp(reference + ".jsonl")) << "a refused resume must leave the file as it was";
  Result no_file = run_tolvex(campaign + " --resume");
  EXPECT_EQ(no_file.status, 2);
  EXPECT_NE(no_file.err.find("--resume needs --records"), std::string::npos) << no_file.err;
}

// A graceful stop (SIGTERM, as a batch system's time limit sends, or
// Ctrl-C) writes the outputs of the completed runs, an IOH folder among
// them; --resume takes that folder when it holds exactly what those runs
// give, and ends with the bytes of an uninterrupted campaign. Any other
// non-empty folder is still refused.
TEST(Cli, AGracefulStopResumesWithItsOwnIohFolder) {
  const std::string campaign = "run --objectives F5,F9 --dims 5,10 --reps 6 --budget 300000 --seed 3 --threads 2";
  const std::string reference = temp_path("reference"), part = temp_path("part");
  for (const std::string &folder : {reference + ".ioh", part + ".ioh"}) std::filesystem::remove_all(folder);
  std::filesystem::remove(part + ".jsonl");
  Result whole = run_tolvex(campaign + " --records " + reference + ".jsonl --ioh " + reference + ".ioh");
  ASSERT_EQ(whole.status, 0) << whole.err;
  const std::string outputs = " --records " + part + ".jsonl --ioh " + part + ".ioh";
  kill_after_lines(campaign + outputs, part + ".jsonl", 8, part + ".err", SIGTERM);
  const std::size_t kept = lines(slurp(part + ".jsonl")).size();
  ASSERT_LT(kept, 24u) << "the stop came too late to test anything";
  ASSERT_FALSE(std::filesystem::is_empty(part + ".ioh")) << "the graceful stop wrote no IOH data";
  EXPECT_NE(slurp(part + ".err").find("runs completed and kept: the same command with --resume makes the rest"),
            std::string::npos) << slurp(part + ".err");

  // A stray file makes the folder someone else's.
  write(part + ".ioh/notes.txt", "mine\n");
  Result refused = run_tolvex(campaign + outputs + " --resume");
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("did not write"), std::string::npos) << refused.err;
  EXPECT_EQ(slurp(part + ".ioh/notes.txt"), "mine\n");
  std::filesystem::remove(part + ".ioh/notes.txt");

  Result resumed = run_tolvex(campaign + outputs + " --resume");
  ASSERT_EQ(resumed.status, 0) << resumed.err;
  EXPECT_NE(resumed.err.find("kept " + std::to_string(kept) + " of 24 runs; running the other " +
                             std::to_string(24 - kept)),
            std::string::npos)
      << resumed.err;
  EXPECT_EQ(slurp(part + ".jsonl"), slurp(reference + ".jsonl"));
  EXPECT_EQ(folder_contents(part + ".ioh"), folder_contents(reference + ".ioh"));
}

// A campaign's files are never overwritten unasked: a records file that
// holds runs needs --resume (or a new file), and two outputs may not name the
// same file, however the paths are spelt.
TEST(Cli, CampaignFilesAreNeverOverwrittenUnasked) {
  const std::string full = temp_path("full.jsonl");
  Result made = run_tolvex("run --objectives F1 --dims 2 --reps 3 --budget 200 --records " + full);
  ASSERT_EQ(made.status, 0) << made.err;
  const std::string before = slurp(full);
  Result again = run_tolvex("run --objectives F1 --dims 2,3 --reps 2 --budget 200 --records " + full);
  EXPECT_EQ(again.status, 2);
  EXPECT_NE(again.err.find("already holds records"), std::string::npos) << again.err;
  EXPECT_NE(again.err.find("--resume"), std::string::npos) << again.err;
  EXPECT_NE(again.err.find("new file"), std::string::npos) << again.err;
  EXPECT_EQ(slurp(full), before);

  const std::string same = temp_path("same.x");
  const std::string dir = std::filesystem::path(same).parent_path().string();
  const std::string spelt_otherwise = dir + "/./" + std::filesystem::path(same).filename().string();
  write(same, "the user's file\n");
  for (const std::string &outputs : {"--records " + same + " --log " + same, "--log " + same + " --ioh " + spelt_otherwise,
                                     "--records " + same + " --log " + spelt_otherwise}) {
    Result shared = run_tolvex("run --objectives F1 --dims 2 --reps 1 --budget 100 " + outputs);
    EXPECT_EQ(shared.status, 2) << outputs;
    EXPECT_NE(shared.err.find("name the same file"), std::string::npos) << outputs << ": " << shared.err;
    EXPECT_EQ(slurp(same), "the user's file\n") << outputs;
  }
}

// Command-line mistakes are refused with the command's name; the help lists
// every exit code.
TEST(Cli, MistakesAreRefusedWithTheCommandsName) {
  struct Case {
    const char *args;
    const char *message;
  };
  const Case cases[] = {
      {"run --dims 10,,30 --reps 1 --budget 10", "tolvex run: --dims: '10,,30' has an empty item"},
      {"run --dims 10, --reps 1 --budget 10", "tolvex run: --dims: '10,' has an empty item"},
      {"run --objectives F1,,F4 --dims 2 --reps 1 --budget 10", "tolvex run: --objectives: 'F1,,F4' has an empty item"},
      {"run --reps 0", "tolvex run: --reps"},
      {"eval F1 --threads -1", "tolvex eval: --threads"},
  };
  for (const Case &c : cases) {
    Result r = run_tolvex(c.args);
    EXPECT_EQ(r.status, 2) << c.args;
    EXPECT_EQ(r.err.rfind(c.message, 0), 0u) << c.args << ": " << r.err;
  }
  Result lists = run_tolvex("run --objectives \"F1, F4\" --dims \"2, 3\" --reps 1 --budget 10");
  EXPECT_EQ(lists.status, 0) << lists.err;
  EXPECT_EQ(lines(lists.out).size(), 7u) << lists.out;  // the plan, the columns, four rows, the platform
  Result help = run_tolvex("--help");
  for (const char *code : {"0 success", "1 file", "2 invalid", "3 runs", "130 interrupted", "143 terminated"}) {
    EXPECT_NE(help.out.find(code), std::string::npos) << code << ": " << help.out;
  }
}

// The record files of several campaigns (other algorithms, other settings)
// merge into one IOH folder, the form IOHanalyzer takes: a folder of its own
// per campaign, each the bytes that campaign's own --ioh writes. The other
// outputs take one campaign and say so.
TEST(Cli, MergeWritesSeveralCampaignsIntoOneIohFolder) {
  const std::string base = "run --objectives F1,F4 --dims 2 --reps 2 --budget 300";
  const std::vector<std::pair<std::string, std::string>> campaigns = {
      {"de", ""}, {"rs", " --optimiser random"}, {"de08", " --F 0.8"}};
  std::string parts;
  for (const auto &[name, options] : campaigns) {
    Result r = run_tolvex(base + options + " --records " + temp_path(name + ".jsonl") + " --ioh " +
                          temp_path(name + ".ioh"));
    ASSERT_EQ(r.status, 0) << name << ": " << r.err;
    parts += " " + temp_path(name + ".jsonl");
  }
  const std::string all = temp_path("all.ioh");
  Result merged = run_tolvex("merge" + parts + " --ioh " + all);
  ASSERT_EQ(merged.status, 0) << merged.err;
  const std::map<std::string, std::string> folders = {{"de", "DE"}, {"rs", "RS"}, {"de08", "DE(F=0.8)"}};
  std::size_t files = 0;
  for (const auto &[name, folder] : folders) {
    EXPECT_EQ(folder_contents(all + "/" + folder), folder_contents(temp_path(name + ".ioh"))) << folder;
    files += folder_contents(temp_path(name + ".ioh")).size();
  }
  EXPECT_EQ(folder_contents(all).size(), files) << "nothing but the three campaigns' files";
  Result log = run_tolvex("merge" + parts + " --log " + temp_path("all.csv"));
  EXPECT_EQ(log.status, 2);
  EXPECT_NE(log.err.find("different campaigns"), std::string::npos) << log.err;
  EXPECT_NE(log.err.find("one IOH folder with --ioh alone"), std::string::npos) << log.err;
}

// A campaign that would run for hours: an output that cannot be written must
// stop it before the first evaluation (timeout turns a late check into 124).
TEST(Cli, OutputsAreCheckedBeforeTheFirstEvaluation) {
  const std::string huge = "timeout 60 " + std::string(TOLVEX_CLI) + " run --dims 1000 --reps 100000";
  const std::string occupied = temp_path("occupied");
  std::filesystem::create_directories(occupied);
  write(occupied + "/notes.txt", "mine\n");
  const struct {
    std::string options, message;
  } cases[] = {
      {"--log /missing/dir/x.csv", "--log /missing/dir/x.csv: the folder /missing/dir does not exist"},
      {"--records /missing/dir/x.jsonl", "--records /missing/dir/x.jsonl: the folder /missing/dir does not exist"},
      {"--ioh " + occupied, "the folder must be new or empty"},
      {"--ioh /missing/dir/ioh", "--ioh /missing/dir/ioh: the folder /missing/dir does not exist"},
  };
  for (const auto &c : cases) {
    const std::string err = temp_path("early.err");
    int raw = std::system((huge + " " + c.options + " > /dev/null 2> " + err).c_str());
    ASSERT_TRUE(WIFEXITED(raw));
    EXPECT_EQ(WEXITSTATUS(raw), 1) << c.options;
    EXPECT_NE(slurp(err).find(c.message), std::string::npos) << c.options << " -> " << slurp(err);
  }
  EXPECT_EQ(slurp(occupied + "/notes.txt"), "mine\n");
}

// Under any of its names: /dev/stdout is standard output too (the summary
// written after the log overwrote it in the redirected file).
TEST(Cli, LogOnStandardOutputIsWrittenOnceAndTheSummaryGoesToStderr) {
  const std::string campaign = "run --objectives F1,F4 --dims 2 --reps 2 --budget 60";
  ASSERT_EQ(run_tolvex(campaign + " --log " + temp_path("log.csv")).status, 0);
  for (const std::string stdout_name : {"-", "/dev/stdout"}) {
    const std::string redirected = temp_path("redirected.csv");
    Result r = tolvex_to(campaign + " --log " + stdout_name, redirected);
    ASSERT_EQ(r.status, 0) << stdout_name << ": " << r.err;
    EXPECT_EQ(slurp(redirected), slurp(temp_path("log.csv"))) << stdout_name;
    EXPECT_NE(r.err.find("objective"), std::string::npos) << stdout_name << ": " << r.err;
  }
}

// Every command checks what it writes and what it reads: exit 1 with the
// reason, never a silent success.
TEST(Cli, ReadAndWriteFailuresAreErrorsWithTheirReason) {
  ASSERT_EQ(run_tolvex("run --objectives F1 --dims 2 --reps 1 --budget 20 --records " + temp_path("r.jsonl")).status, 0);
  const struct {
    std::string args, input;
  } to_full[] = {
      {"list", ""},
      {"list --format json", ""},
      {"optimum F1 --dim 3", ""},
      {"eval F1", "0 0\n1 1\n"},
      {"run --objectives F1 --dims 2 --reps 1 --budget 20", ""},
      {"run --objectives F1 --dims 2 --reps 1 --budget 20 --log -", ""},
      {"merge " + temp_path("r.jsonl"), ""},
  };
  for (const auto &c : to_full) {
    Result r = tolvex_to(c.args, "/dev/full", c.input);
    EXPECT_EQ(r.status, 1) << c.args;
    EXPECT_NE(r.err.find("No space left on device"), std::string::npos) << c.args << " -> " << r.err;
  }
  Result directory = run_tolvex(std::string("eval F1 ") + TOLVEX_TEST_TMPDIR);
  EXPECT_EQ(directory.status, 1);
  EXPECT_NE(directory.err.find("Is a directory"), std::string::npos) << directory.err;
  Result absent = run_tolvex("eval F1 " + temp_path("absent.txt"));
  EXPECT_EQ(absent.status, 1);
  EXPECT_NE(absent.err.find("No such file or directory"), std::string::npos) << absent.err;

  // A device is no records file (it would be read for ever); a pipe is.
  Result device = run_tolvex("merge /dev/zero");
  EXPECT_EQ(device.status, 1);
  EXPECT_NE(device.err.find("cannot read /dev/zero: not a file or a pipe"), std::string::npos) << device.err;
  const std::string piped = temp_path("piped.csv");
  EXPECT_EQ(std::system(("bash -c '" + std::string(TOLVEX_CLI) + " merge <(cat " + temp_path("r.jsonl") + ") -o " +
                         piped + "'").c_str()), 0);
  EXPECT_NE(slurp(piped).find("# tolvex run log"), std::string::npos);

  // A file size limit fails the IOH folder's write as a full disk would:
  // its own reason, no hint about the folder, and nothing half-written.
  const std::string ioh = temp_path("ioh"), err = temp_path("xfsz.err");
  const int raw = std::system(("sh -c \"trap '' XFSZ; ulimit -f 4; exec " + std::string(TOLVEX_CLI) +
                               " run --objectives F1,F4 --dims 10 --reps 3 --budget 20000 --ioh " + ioh +
                               " > /dev/null 2> " + err + "\"").c_str());
  EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, 1) << slurp(err);
  EXPECT_NE(slurp(err).find("cannot write " + ioh + ": File too large"), std::string::npos) << slurp(err);
  EXPECT_EQ(slurp(err).find("must be new or empty"), std::string::npos) << slurp(err);
  EXPECT_TRUE(folder_contents(ioh).empty());

  // Too little memory for the threads asked for: the campaign runs on those
  // it has, or stops with a message; it never aborts. (A sanitizer's
  // shadow memory alone is far above these limits.)
  if (std::string(TOLVEX_TEST_SANITIZER).empty() == false) {
    std::printf("skipped: memory limits under the %s sanitizer\n", TOLVEX_TEST_SANITIZER);
    return;
  }
  for (const char *limit : {"30000", "40000", "50000"}) {
    const std::string records = temp_path(std::string("limited") + limit + ".jsonl");
    std::filesystem::remove(records);
    const int status = std::system(("sh -c \"ulimit -v " + std::string(limit) + "; exec " + TOLVEX_CLI +
                                    " run --objectives F1 --dims 100 --reps 30 --budget 1000 --threads 8 --records " +
                                    records + " > /dev/null 2> " + err + "\"").c_str());
    ASSERT_TRUE(WIFEXITED(status)) << limit << ": killed by a signal; " << slurp(err);
    const int code = WEXITSTATUS(status);
    EXPECT_TRUE(code == 0 || (code == 1 && slurp(err).find("out of memory") != std::string::npos))
        << limit << ": " << code << " " << slurp(err);
  }
}

TEST(Cli, SettingsOutsideTheirRangeAreRefusedWithThatRange) {
  const std::string run = "run --objectives F1 --dims 2 --reps 1 ";
  const struct {
    std::string options, message;
  } refused[] = {
      {"--seed -5", "from 0 to 18446744073709551615, not '-5'"},
      {"--seed 18446744073709551616", "not '18446744073709551616'"},
      {"--seed 99999999999999999999999", "not '99999999999999999999999'"},
      {"--seed 1.5", "not '1.5'"},
      {"--budget 9223372036854775808", "from 1 to 1000000000000000"},
      {"--budget 1e6", "digits only"},
      {"--budget 0", "from 1 to 1000000000000000"},
      {"--reps 0", "from 1 to 1000000, not '0'"},
      {"--reps -1", "from 1 to 1000000, not '-1'"},
      {"--F 0", "must not be 0 (0 stands for the default, 0.5)"},
      {"--F 3", "from 1e-09 to 2, not 3"},
      {"--population 30.5", "a whole number from 4 to 100000, not 30.5"},
      {"--F 0.8 --optimiser random", "random has no parameter 'F'"},
      {"--CR 1.5", "from 0 to 1, not 1.5"},
      {"--CR 0", "must not be 0 (0 stands for the default, 0.9)"},
      {"--population 3", "from 4 to 100000, not 3"},
      {"--threads -1", "from 0 to 4096, not -1"},
      {"--dims x", "not 'x'"},
  };
  for (const auto &c : refused) {
    // (An option given twice is refused as such: the --reps cases replace it.)
    const bool reps = c.options.find("--reps") != std::string::npos;
    Result r = run_tolvex((reps ? "run --objectives F1 --dims 2 " : run) + c.options);
    EXPECT_EQ(r.status, 2) << c.options;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.options << " -> " << r.err;
    EXPECT_EQ(r.err.find("1797693"), std::string::npos) << r.err;  // no 300-digit bounds
  }
  // The largest seed is a seed; spaces after commas are separators.
  EXPECT_EQ(run_tolvex(run + "--budget 10 --seed 18446744073709551615").status, 0);
  Result spaced = run_tolvex("run --objectives \"F1, F4\" --dims \"2, 3\" --reps 1 --budget 10");
  ASSERT_EQ(spaced.status, 0) << spaced.err;
  EXPECT_EQ(lines(spaced.out).size(), 2u + 4u + 1u);
}

TEST(Cli, EvalSkipsAByteOrderMarkAndAnswersEachLineAsItComes) {
  Result plain = run_tolvex("eval F1 --hex", "0 0\n1 2\n");
  Result marked = run_tolvex("eval F1 --hex", "\xEF\xBB\xBF" "0 0\n1 2\n");
  ASSERT_EQ(marked.status, 0) << marked.err;
  EXPECT_EQ(marked.out, plain.out);

  // A coprocess: one point in, its value out, before the next point is sent.
  int to_child[2], from_child[2];
  ASSERT_EQ(pipe(to_child), 0);
  ASSERT_EQ(pipe(from_child), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    dup2(to_child[0], STDIN_FILENO);
    dup2(from_child[1], STDOUT_FILENO);
    close(to_child[1]);
    close(from_child[0]);
    execl(TOLVEX_CLI, TOLVEX_CLI, "eval", "F1", "--hex", static_cast<char *>(nullptr));
    _exit(127);
  }
  close(to_child[0]);
  close(from_child[1]);
  std::vector<std::string> answers;
  for (const char *point : {"0 0\n", "1 2\n"}) {
    ASSERT_EQ(::write(to_child[1], point, std::strlen(point)), static_cast<ssize_t>(std::strlen(point)));
    std::string answer;
    for (char c = 0; c != '\n';) {
      pollfd ready{from_child[0], POLLIN, 0};
      ASSERT_EQ(poll(&ready, 1, 20000), 1) << "no value within 20 s for " << point;
      ASSERT_EQ(read(from_child[0], &c, 1), 1);
      answer += c;
    }
    answers.push_back(answer);
  }
  close(to_child[1]);
  int raw = 0;
  ASSERT_EQ(waitpid(child, &raw, 0), child);
  EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0);
  close(from_child[0]);
  EXPECT_EQ(answers[0] + answers[1], plain.out);
}

TEST(Cli, MergeWritesOnlyWhatWasAskedFor) {
  const std::string records = temp_path("r.jsonl"), ioh = temp_path("ioh");
  std::filesystem::remove_all(ioh);
  ASSERT_EQ(run_tolvex("run --objectives F1 --dims 2 --reps 2 --budget 30 --records " + records).status, 0);
  Result only_ioh = run_tolvex("merge " + records + " --ioh " + ioh);
  ASSERT_EQ(only_ioh.status, 0) << only_ioh.err;
  EXPECT_EQ(only_ioh.out, "");
  EXPECT_TRUE(std::filesystem::exists(ioh + "/IOHprofiler_f1_F1.json"));
  Result plain = run_tolvex("merge " + records);  // no output named: the log, on stdout
  ASSERT_EQ(plain.status, 0) << plain.err;
  EXPECT_EQ(lines(plain.out)[0], TOLVEX_LOG_TITLE);
}

// Every record and every log carries the campaign's plan: a merge of some
// shards only, of an empty file, or of parts with other settings is refused,
// naming the missing run or the field and both values.
TEST(Cli, MergeKnowsTheWholeCampaignFromItsPlan) {
  const std::string campaign = "run --objectives F1,F4 --dims 2 --reps 2 --budget 50";
  for (int i = 0; i < 2; ++i) {
    const std::string part = " --shard " + std::to_string(i) + "/2";
    ASSERT_EQ(run_tolvex(campaign + part + " --records " + temp_path("s" + std::to_string(i) + ".jsonl") + " --log " +
                     temp_path("s" + std::to_string(i) + ".csv")).status, 0);
  }
  ASSERT_EQ(run_tolvex("run --objectives F1,F4 --dims 2 --reps 2 --budget 60 --shard 1/2 --records " +
                   temp_path("other.jsonl") + " --log " + temp_path("other.csv")).status, 0);
  write(temp_path("empty.jsonl"), "");
  const struct {
    std::string parts, message;
  } refused[] = {
      {"s0.jsonl", "missing run F1 n=2 repetition 1"},
      // An empty file is a shard of no runs: the runs it lacks are missed.
      {"s0.jsonl empty.jsonl", "missing run F1 n=2 repetition 1"},
      {"s0.jsonl other.jsonl", "different campaigns: budget: 50 / 60"},
  };
  for (const auto &c : refused) {
    std::string parts;
    std::stringstream names(c.parts);
    for (std::string name; names >> name;) parts += " " + temp_path(name);
    Result r = run_tolvex("merge" + parts + " -o " + temp_path("merged.csv"));
    EXPECT_EQ(r.status, 2) << c.parts;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.parts << " -> " << r.err;
  }
  EXPECT_EQ(run_tolvex("merge " + temp_path("s0.jsonl") + " " + temp_path("s1.jsonl") + " -o " + temp_path("m.csv")).status, 0);
  // The shards' own logs are outputs only: the merged log is their rows together.
  const std::vector<std::string> merged_rows = lines(slurp(temp_path("m.csv")));
  std::vector<std::string> shard_rows = lines(slurp(temp_path("s0.csv")));
  const std::vector<std::string> second = lines(slurp(temp_path("s1.csv")));
  shard_rows.insert(shard_rows.end(), second.begin() + 3, second.end());
  std::sort(shard_rows.begin() + 3, shard_rows.end());
  std::vector<std::string> sorted_merged = merged_rows;
  std::sort(sorted_merged.begin() + 3, sorted_merged.end());
  EXPECT_EQ(sorted_merged, shard_rows);
}

namespace {

// The records of a run of the user's optimiser and of --optimiser random,
// with the fields that say which optimiser ran taken out: everything else
// must be the same bytes.
std::string without_identity(std::string text, const std::string &identity) {
  for (std::size_t at; (at = text.find(identity)) != std::string::npos;) text.replace(at, identity.size(), "*");
  return text;
}

const std::string kPythonRandomSearch = "python3 " TOLVEX_EXAMPLES_DIR "/random_search.py";

}  // namespace

// Random search written as an external program, in Python (one point at a
// time and in batches) or C, makes the runs --optimiser random makes: the
// same records but for the optimiser's name, the same IOH data files, and
// the same bytes again when the campaign is sharded and merged.
TEST(Cli, ExternalRandomSearchMatchesTheReferenceRandomSearch) {
  const std::string campaign = "run --objectives F1,F6,F13 --dims 4,7 --reps 2 --budget 333 --seed 11 --threads 3";
  const std::string reference = temp_path("reference");
  std::filesystem::remove_all(reference + ".ioh");
  Result ref = run_tolvex(campaign + " --optimiser random --records " + reference + ".jsonl --ioh " + reference + ".ioh");
  ASSERT_EQ(ref.status, 0) << ref.err;
  const std::string expected = without_identity(slurp(reference + ".jsonl"), R"("optimiser":"RS","algorithm":"RS")");
  std::vector<std::string> programs = {kPythonRandomSearch, kPythonRandomSearch + " 25"};
#ifdef TOLVEX_RANDOM_SEARCH_PROGRAM
  programs.push_back(TOLVEX_RANDOM_SEARCH_PROGRAM);
#endif
  for (std::size_t k = 0; k < programs.size(); ++k) {
    const std::string mine = temp_path("external" + std::to_string(k));
    std::filesystem::remove_all(mine + ".ioh");
    Result r = run_tolvex(campaign + " --name my-rs --external '" + programs[k] + "' --records " + mine +
                          ".jsonl --ioh " + mine + ".ioh");
    ASSERT_EQ(r.status, 0) << programs[k] << ": " << r.err;
    EXPECT_EQ(without_identity(slurp(mine + ".jsonl"), R"("optimiser":"user","algorithm":"my-rs")"), expected)
        << programs[k];
    for (const char *data : {"/data_f1_F1/IOHprofiler_f1_DIM4.dat", "/data_f13_F13/IOHprofiler_f13_DIM7.dat"}) {
      EXPECT_EQ(slurp(mine + ".ioh" + data), slurp(reference + ".ioh" + data)) << programs[k] << data;
    }
  }
  // Sharded and merged: the bytes of the whole campaign.
  std::string parts;
  for (int i = 0; i < 3; ++i) {
    const std::string part = temp_path("part" + std::to_string(i) + ".jsonl");
    ASSERT_EQ(run_tolvex(campaign + " --name my-rs --external '" + kPythonRandomSearch + "' --shard " +
                         std::to_string(i) + "/3 --records " + part).status, 0);
    parts += " " + part;
  }
  const std::string merged = temp_path("merged.jsonl");
  ASSERT_EQ(run_tolvex("merge" + parts + " --records " + merged).status, 0);
  EXPECT_EQ(slurp(merged), slurp(temp_path("external0.jsonl")));
}

// Your program's parameters are recorded with its runs and handed to it; a
// resume with another value is another campaign, refused, and the records
// are kept.
TEST(Cli, AProgramsParametersAreRecordedGivenToItAndPartOfTheCampaign) {
  const std::string records = temp_path("parameters.jsonl"), seen = temp_path("parameters.seen");
  std::filesystem::remove(records);
  const std::string campaign = "run --objectives F1 --dims 2,3 --reps 1 --budget 40 --name my-rs --records " +
                               records + " --external 'echo \"$TOLVEX_PARAMETERS\" >> " + seen + "; " +
                               kPythonRandomSearch + "'";
  std::filesystem::remove(seen);
  Result r = run_tolvex(campaign + " --parameter w=0.7 --parameter swarm=30");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(slurp(seen), "swarm=30,w=0.7\nswarm=30,w=0.7\n");
  const std::string written = slurp(records);
  EXPECT_NE(written.find(R"("algorithm":"my-rs","user_parameters":{"swarm":"30","w":"0.7"},)"), std::string::npos)
      << written;
  // The order given does not matter; another value, or none, is refused.
  EXPECT_EQ(run_tolvex(campaign + " --parameter swarm=30 --parameter w=0.7 --resume").status, 0);
  const struct {
    const char *options, *message;
    int status;
  } refused[] = {
      {" --parameter swarm=30 --parameter w=0.8 --resume",
       R"(of a different campaign: user_parameters: "swarm=30,w=0.7" / "swarm=30,w=0.8")", 2},
      {" --resume", R"(of a different campaign: user_parameters: "swarm=30,w=0.7" / (none))", 2},
      {" --parameter w --resume", "--parameter: the parameter \"w\" is not name=value", 2},
      {" --parameter w=1,2 --resume", "has a \",\" in its value", 2},
  };
  for (const auto &c : refused) {
    Result bad = run_tolvex(campaign + c.options);
    EXPECT_EQ(bad.status, c.status) << c.options;
    EXPECT_NE(bad.err.find(c.message), std::string::npos) << c.options << ": " << bad.err;
    EXPECT_EQ(slurp(records), written) << c.options;
  }
  Result reference = run_tolvex("run --objectives F1 --dims 2 --reps 1 --budget 40 --parameter w=1");
  EXPECT_EQ(reference.status, 2);
  EXPECT_NE(reference.err.find("--parameter is for your own optimiser (--external)"), std::string::npos)
      << reference.err;
}

// A program that misbehaves fails its own run, with a message naming the run
// and the line, and a record marked failed; the other runs go on, and
// --resume makes only the failed runs again.
TEST(Cli, ExternalProgramsThatMisbehaveFailTheirRunOnly) {
  const struct {
    const char *name, *script, *message;
  } cases[] = {
      {"garbage", "echo hello", "line 1 of the program's output: 'hello' is not a number"},
      {"wrong dimension", "echo 1 2 3", "line 1 of the program's output: a point has 2 numbers, this line 3"},
      {"bad batch", "echo batch x", "line 1 of the program's output: 'batch x': a batch is 'batch M' with M from 1 to 8388608 at n = 2"},
      {"endless line", "yes 1 | tr -d \\\\n", "line 1 of the program's output is longer than 1 MB"},
      // A line of 1.1 MB whose newline came in the read that passed 1 MB.
      {"a line of 1.1 MB", "printf \"%1100000s0 0\\\\n\" \"\"", "line 1 of the program's output is longer than 1 MB"},
      {"huge batch", "echo batch 8388609", "line 1 of the program's output: 'batch 8388609': a batch is 'batch M'"},
      {"nothing", "true", "the program exited without asking for any point"},
      {"crash", "echo 1 1; kill -SEGV $$", "the program was killed by signal 11 (Segmentation fault) after 1 evaluations"},
      {"exit status", "echo 1 1; read e; read c; exit 3", "the program exited with status 3 after 1 evaluations"},
      {"hang", "echo 1 1; sleep 30", "the program wrote no request for 0.5 s (after line 1), and was ended"},
      {"hang in a batch", "printf \"batch 2\\n1 1\\n\"; sleep 30",
       "line 2 of the program's output: the program stopped writing inside a batch of 2"},
      {"command not found", "/nonexistent/optimiser", "the command was not found (the shell's exit status 127)"},
      {"not executable", "/dev/null", "the command could not be executed (the shell's exit status 126"},
      // Bytes that are not text are quoted in the failure as \xNN, so the
      // record stays one line of JSON.
      {"bytes that are not text", "printf \"\\377\\001 0\\n\"",
       "line 1 of the program's output: '\\xFF\\x01' is not a number"},
  };
  // A sound program that starts at once (the timeout is short, and a loaded
  // machine may take longer than that to start an interpreter): it asks for
  // the origin until it is told it is done.
  const std::string sound = "while true; do echo 0 0; read e || exit 0; read c || exit 0; [ $c = done ] && exit 0; done";
  for (const auto &c : cases) {
    // Repetition 1 misbehaves; repetition 0 is sound.
    const std::string program = std::string("if [ \"$TOLVEX_REPETITION\" = 1 ]; then ") + c.script + "; else " +
                                sound + "; fi";
    const std::string records = temp_path("failed.jsonl");
    std::filesystem::remove(records);
    Result r = run_tolvex("run --objectives F1 --dims 2 --reps 2 --budget 40 --name mine --external-timeout 0.5"
                          " --records " + records + " --external '" + program + "'");
    EXPECT_EQ(r.status, 3) << c.name << ": " << r.err;
    EXPECT_NE(r.err.find(std::string("F1 n=2 repetition 1 failed: ") + c.message), std::string::npos)
        << c.name << ": " << r.err;
    const std::vector<std::string> written = lines(slurp(records));
    ASSERT_EQ(written.size(), 2u) << c.name;
    EXPECT_EQ(written[0].find("\"failure\""), std::string::npos) << c.name;
    EXPECT_NE(written[0].find("\"evaluations\":40"), std::string::npos) << c.name;
    std::string in_json;  // the message as a JSON string holds it
    for (const char *m = c.message; *m != '\0'; ++m) in_json += *m == '\\' ? std::string("\\\\") : std::string(1, *m);
    EXPECT_NE(written[1].find("\"failure\":\"" + in_json), std::string::npos) << c.name << written[1];
    EXPECT_NE(r.out.find(std::string("# failed: F1 n=2 repetition 1: ") + c.message), std::string::npos) << r.out;
  }
  // Resumed with a sound program, the failed run is made again and the file
  // becomes that of a campaign that never failed.
  const std::string records = temp_path("failed.jsonl"), clean = temp_path("clean.jsonl");
  const std::string campaign = "run --objectives F1 --dims 2 --reps 2 --budget 40 --name mine --external '" +
                               sound + "'";
  std::filesystem::remove(clean);
  ASSERT_EQ(run_tolvex(campaign + " --records " + clean).status, 0);
  Result resumed = run_tolvex(campaign + " --resume --records " + records);
  ASSERT_EQ(resumed.status, 0) << resumed.err;
  EXPECT_EQ(slurp(records), slurp(clean));
}

// Once the budget is spent the program is told "done" and must exit; one
// that goes on, or never reads, is ended and its run is complete.
TEST(Cli, ExternalProgramsAreToldWhenTheBudgetIsSpent) {
  const std::string talker = "while true; do echo 0 0; read e || exit 0; read c || exit 0; done";
  const std::string deaf = "while true; do echo 0 0; read e; read c; [ \"$c\" = done ] && sleep 30; done";
  // (Points are read as tolvex eval reads them: commas separate too.)
  const std::string commas = "while true; do echo 0,0; read e || exit 0; read c || exit 0; done";
  for (const auto &[name, program] :
       {std::pair{"talker", talker}, std::pair{"deaf", deaf}, std::pair{"commas", commas}}) {
    const std::string records = temp_path(std::string(name) + ".jsonl");
    Result r = run_tolvex("run --objectives F4 --dims 2 --reps 1 --budget 7 --name mine --external-timeout 0.5"
                          " --records " + records + " --external '" + program + "'");
    EXPECT_EQ(r.status, 0) << program << ": " << r.err;
    EXPECT_NE(slurp(records).find("\"evaluations\":7,"), std::string::npos) << program << slurp(records);
    EXPECT_EQ(slurp(records).find("failure"), std::string::npos);
  }
  Result unnamed = run_tolvex("run --objectives F4 --dims 2 --reps 1 --external true");
  EXPECT_EQ(unnamed.status, 2);
  EXPECT_NE(unnamed.err.find("--external needs --name"), std::string::npos) << unnamed.err;
  Result both = run_tolvex("run --objectives F4 --dims 2 --reps 1 --name x --external true --optimiser random");
  EXPECT_EQ(both.status, 2);
  EXPECT_NE(both.err.find("excludes"), std::string::npos) << both.err;
}

// --target ends each run once its best error is at or below the target: a
// run that reaches it stops there, the records and the log carry it, and a
// resumed campaign with another target is another campaign.
TEST(Cli, ATargetEndsEachRunWhereItIsReached) {
  const std::string records = temp_path("target.jsonl");
  const std::string campaign = "run --objectives F1 --dims 5 --reps 2 --seed 3 --records " + records;
  Result r = run_tolvex(campaign + " --target 1e-3");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("budget 10000 x n evaluations, target 0.001,"), std::string::npos) << r.out;
  for (const std::string &line : lines(slurp(records))) {
    EXPECT_NE(line.find("\"target\":0.001,"), std::string::npos) << line;
    const auto at = line.find("\"evaluations\":") + 14, best = line.find("\"best_error\":") + 13;
    const long evaluations = std::strtol(line.c_str() + at, nullptr, 10);
    EXPECT_LT(evaluations, 50000) << "the target is reached long before the budget";
    EXPECT_LE(std::strtod(line.c_str() + best, nullptr), 1e-3);
    // The run's last improvement is its last evaluation: it ended there.
    const std::string last = "[" + std::to_string(evaluations) + ",";
    EXPECT_NE(line.find(last), std::string::npos) << line;
    EXPECT_EQ(line.find(last), line.rfind("[" + std::to_string(evaluations) + ",")) << line;
  }
  Result other = run_tolvex(campaign + " --target 1e-4 --resume");
  EXPECT_EQ(other.status, 2);
  EXPECT_NE(other.err.find("target: 0.001 / 1e-04"), std::string::npos) << other.err;
}

// A default that depends on n (CMA-ES's population, 4 + floor(3 ln n)) takes
// a value per dimension, yet the runs are one campaign's: every output of a
// campaign over two dimensions is written, and its shards merge. A value
// given equal to the default at one dimension only names the campaign the
// same at both.
TEST(Cli, EveryOptimiserRunsACampaignOverSeveralDimensions) {
  struct Case {
    std::string optimiser, options;
  };
  std::vector<Case> cases;
  for (int i = 0; const tolvex_optimiser *o = tolvex_optimiser_at(i); ++i) {
    if (o->runnable) cases.push_back({o->cli_name, ""});
  }
  cases.push_back({"cmaes", " --population 10"});
  for (const Case &c : cases) {
    const std::string label = c.optimiser + c.options;
    const std::string campaign = "run --objectives F1,F4 --dims 2,10 --reps 2 --budget 100 --optimiser " +
                                 c.optimiser + c.options;
    const std::string log = temp_path(c.optimiser + ".csv"), records = temp_path(c.optimiser + ".jsonl"),
                      ioh = temp_path(c.optimiser + ".ioh");
    std::filesystem::remove_all(log);
    std::filesystem::remove_all(records);
    std::filesystem::remove_all(ioh);
    Result whole = run_tolvex(campaign + " --log " + log + " --records " + records + " --ioh " + ioh);
    ASSERT_EQ(whole.status, 0) << label << ": " << whole.err;
    EXPECT_EQ(lines(slurp(records)).size(), 8u) << label;
    EXPECT_EQ(lines(slurp(log)).size(), 3u + 8u * 7u) << label;  // at 1, 2, 5, 10, 20, 50 and 100 evaluations
    EXPECT_FALSE(folder_contents(ioh).empty()) << label;
    if (!c.options.empty()) {
      for (const std::string &line : lines(slurp(records))) {
        EXPECT_NE(line.find("\"algorithm\":\"CMA-ES(population=10)\""), std::string::npos) << line;
      }
    }
    std::string parts;
    for (int i = 0; i < 2; ++i) {
      const std::string part = temp_path(c.optimiser + ".part" + std::to_string(i) + ".jsonl");
      std::filesystem::remove(part);
      ASSERT_EQ(run_tolvex(campaign + " --shard " + std::to_string(i) + "/2 --records " + part).status, 0) << label;
      parts += " " + part;
    }
    const std::string merged = temp_path(c.optimiser + ".merged.csv");
    std::filesystem::remove(merged);
    Result m = run_tolvex("merge -o " + merged + parts);
    ASSERT_EQ(m.status, 0) << label << ": " << m.err;
    EXPECT_EQ(slurp(merged), slurp(log)) << label;
  }
}

// Runs that agree pairwise are still refused when no one campaign holds
// them all: 6 is the population's default at n = 2 and a given value at
// n = 10, where the default is 10, and 14 is the default at n = 30.
TEST(Cli, MergeRefusesAParameterGivenInSomeRunsAndDefaultInOthers) {
  std::string parts;
  for (int i = 0; i < 3; ++i) {
    const std::string part = temp_path("part" + std::to_string(i) + ".jsonl");
    ASSERT_EQ(run_tolvex("run --objectives F1 --dims 2,10,30 --reps 1 --budget 50 --optimiser sep-cmaes --shard " +
                         std::to_string(i) + "/3 --records " + part).status, 0);
    parts += " " + part;
  }
  std::string edited = slurp(temp_path("part1.jsonl"));
  const std::size_t at = edited.find("\"population\":10,");
  ASSERT_NE(at, std::string::npos) << edited;
  edited.replace(at, 16, "\"population\":6,");
  write(temp_path("part1.jsonl"), edited);
  Result m = run_tolvex("merge" + parts);
  EXPECT_EQ(m.status, 2) << m.err;
  EXPECT_NE(m.err.find("records of different campaigns: population: given as one value in some runs, the default "
                       "of n in others"), std::string::npos) << m.err;
}

namespace {

// Whether a process is gone (a zombie awaiting its new parent counts).
bool process_gone(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const std::size_t paren = text.rfind(')');
  return text.empty() || (paren != std::string::npos && paren + 2 < text.size() && text[paren + 2] == 'Z');
}

}  // namespace

// A program that asks for points and never reads its answers fills the pipe
// of answers: the write meets the timeout, and a stop signal still stops
// the campaign.
TEST(Cli, AProgramThatNeverReadsItsAnswersMeetsTheTimeoutAndSignals) {
  const std::string records = temp_path("deaf.jsonl");
  Result r = run_tolvex("run --objectives F1 --dims 2 --reps 1 --budget 10000000 --name deaf --external-timeout 0.5"
                        " --records " + records + " --external 'yes \"0 0\"'");
  EXPECT_EQ(r.status, 3) << r.err;
  EXPECT_NE(r.err.find("the program read none of its answers for 0.5 s"), std::string::npos) << r.err;
  EXPECT_NE(slurp(records).find("\"failure\":\"the program read none of its answers"), std::string::npos);

  for (const auto &[signal_number, code] : {std::pair{SIGTERM, 143}, std::pair{SIGINT, 130}}) {
    const std::string err = temp_path("signal.err");
    pid_t child = start_shell(std::string("exec ") + TOLVEX_CLI +
                              " run --objectives F1 --dims 2 --reps 1 --budget 10000000 --name deaf"
                              " --external-timeout 600 --external 'yes \"0 0\"' > /dev/null 2> " + err);
    ASSERT_GE(child, 0);
    usleep(1000 * 1000);
    kill(child, signal_number);
    int raw = 0;
    for (int waited = 0; waited < 100 && waitpid(child, &raw, WNOHANG) == 0; ++waited) usleep(100 * 1000);
    if (!process_gone(child)) {
      kill(child, SIGKILL);
      waitpid(child, &raw, 0);
      FAIL() << "tolvex run did not stop within 10 s of signal " << signal_number;
    }
    ASSERT_TRUE(WIFEXITED(raw));
    EXPECT_EQ(WEXITSTATUS(raw), code) << slurp(err);
  }
}

// When a run ends, so does everything its program started: a helper left in
// the background, and one that ignores SIGTERM (it gets SIGKILL).
TEST(Cli, AProgramsHelpersEndWithItsRun) {
  const std::string sound = "while true; do echo 0 0; read e || exit 0; read c || exit 0; [ $c = done ] && exit 0; done";
  for (const std::string helper : {"sleep 300", "sh -c \"trap \\\"\\\" TERM; exec sleep 300\""}) {
    const std::string pids = temp_path("helper.pid");
    std::filesystem::remove(pids);
    Result r = run_tolvex("run --objectives F1 --dims 2 --reps 1 --budget 5 --name mine --external-timeout 0.5"
                          " --external '" + helper + " & echo $! > " + pids + "; " + sound + "'");
    ASSERT_EQ(r.status, 0) << helper << ": " << r.err;
    const long pid = std::strtol(slurp(pids).c_str(), nullptr, 10);
    ASSERT_GT(pid, 0) << helper;
    bool gone = false;
    for (int waited = 0; waited < 50 && !(gone = process_gone(static_cast<pid_t>(pid))); ++waited) usleep(100 * 1000);
    EXPECT_TRUE(gone) << helper << " (pid " << pid << ") outlived its run";
    if (!gone) kill(static_cast<pid_t>(pid), SIGKILL);
  }
}

// Outputs that would lose what is there, or never finish, are refused
// before anything is touched; every file of the case is left as it was.
TEST(Cli, OutputsThatWouldLoseDataAreRefusedBeforeAnyIsTouched) {
  const std::string small = "run --objectives F1 --dims 2 --reps 1 --budget 50";
  const std::string log = temp_path("earlier.csv"), records = temp_path("earlier.jsonl");
  ASSERT_EQ(run_tolvex(small + " --log " + log + " --records " + records).status, 0);
  const std::string notes = temp_path("notes.txt"), decoy = temp_path("passwd"), link = temp_path("link.csv");
  const std::string blank = temp_path("blank.jsonl"), fifo = temp_path("fifo");
  write(notes, "my notes, no newline");
  write(decoy, "root:x:0:0:root:/root:/bin/bash\n");
  write(blank, "\n\n");
  std::filesystem::create_symlink(decoy, link);
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // Another name of the same file: a hard link, and /dev/stdout beside -.
  const std::string log_again = temp_path("earlier-again.csv"), records_again = temp_path("earlier-again.jsonl");
  std::filesystem::create_hard_link(log, log_again);
  std::filesystem::create_hard_link(records, records_again);
  const struct {
    std::string args;
    int status;
    std::string message;
  } cases[] = {
      {" --log " + log + " --records /nonexistent/r.jsonl", 1, "the folder /nonexistent does not exist"},
      {" --log " + notes, 1, "holds data that is not a tolvex log"},
      {" --log " + link, 1, "holds data that is not a tolvex log"},
      {" --records " + notes + " --resume", 2, "holds no run record line"},
      {" --records " + blank + " --resume", 2, "holds no run records"},
      {" --records " + fifo, 1, "the records go to a regular file"},
      {" --log - --records -", 2, "--log and --records both name standard output"},
      {" --log /dev/stdout --records -", 2, "--log and --records both write to standard output (/dev/stdout and -)"},
      {" --log " + log + " --records " + log_again, 2, "--log and --records name the same file"},
      {" --dims 0", 2, "--dims: a dimension is a whole number from 1 to 1000, not '0'"},
  };
  const std::string files[] = {log, records, notes, decoy, blank};
  std::map<std::string, std::string> before;
  for (const std::string &f : files) before[f] = slurp(f);
  for (const auto &c : cases) {
    Result r = run_tolvex(small + c.args);
    EXPECT_EQ(r.status, c.status) << c.args << ": " << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.args << ": " << r.err;
    for (const std::string &f : files) EXPECT_EQ(slurp(f), before[f]) << c.args << " changed " << f;
  }
  // A log replaces an earlier log; a records file written through a link
  // stays behind its link.
  EXPECT_EQ(run_tolvex(small + " --log " + log).status, 0);
  const std::string target = temp_path("target.jsonl"), records_link = temp_path("records-link.jsonl");
  std::filesystem::create_symlink(target, records_link);
  write(target, "");
  ASSERT_EQ(run_tolvex(small + " --records " + records_link).status, 0);
  EXPECT_TRUE(std::filesystem::is_symlink(records_link));
  EXPECT_EQ(slurp(target), slurp(records));
  // merge writes neither over one of its inputs nor an empty shard's
  // absence as a campaign: a shard of no runs is empty, and merges.
  for (const std::string &output : {records, records_again}) {
    Result over = run_tolvex("merge " + records + " -o " + output);
    EXPECT_EQ(over.status, 2) << output;
    EXPECT_NE(over.err.find("is one of the files to merge"), std::string::npos) << over.err;
    EXPECT_EQ(slurp(records), before[records]) << output;
  }
  std::string shards;
  for (int i = 0; i < 3; ++i) {
    const std::string shard = temp_path("shard" + std::to_string(i) + ".jsonl");
    ASSERT_EQ(run_tolvex(small + " --shard " + std::to_string(i) + "/3 --records " + shard).status, 0);
    shards += " " + shard;
  }
  EXPECT_EQ(slurp(temp_path("shard1.jsonl")), "");
  Result merged = run_tolvex("merge" + shards + " -o " + temp_path("merged.csv"));
  EXPECT_EQ(merged.status, 0) << merged.err;
  EXPECT_EQ(slurp(temp_path("merged.csv")), slurp(log));
  Result none = run_tolvex("merge " + temp_path("shard1.jsonl") + " " + temp_path("shard2.jsonl"));
  EXPECT_EQ(none.status, 2);
  EXPECT_NE(none.err.find("no run records to merge"), std::string::npos) << none.err;
  EXPECT_EQ(none.err.find("--ioh"), std::string::npos) << "the IOH hint belongs to different campaigns only";
}

// A campaign grows by resuming it with a larger plan: more repetitions,
// objectives or dimensions. The runs it has are kept, the rest are made, and
// the files are those of the larger campaign run at once. A smaller plan, or
// another budget, is another campaign.
TEST(Cli, ACampaignGrowsByResumingItWithALargerPlan) {
  const std::string small = "run --objectives F1,F4 --dims 2 --reps 5 --budget 100";
  const std::string large = "run --objectives F1,F4,F9 --dims 2,3 --reps 6 --budget 100";
  const std::string grown = temp_path("grown.jsonl"), whole = temp_path("whole.jsonl");
  ASSERT_EQ(run_tolvex(small + " --records " + grown).status, 0);
  Result r = run_tolvex(large + " --resume --records " + grown + " --log " + temp_path("grown.csv"));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("10 run(s) of a smaller campaign"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("kept 10 of 36 runs; running the other 26"), std::string::npos) << r.err;
  ASSERT_EQ(run_tolvex(large + " --records " + whole + " --log " + temp_path("whole.csv")).status, 0);
  EXPECT_EQ(slurp(grown), slurp(whole));
  EXPECT_EQ(slurp(temp_path("grown.csv")), slurp(temp_path("whole.csv")));
  for (const std::string &other : {std::string("run --objectives F1 --dims 2 --reps 6 --budget 100"),
                                   std::string("run --objectives F1,F4,F9 --dims 2,3 --reps 7 --budget 200")}) {
    Result refused = run_tolvex(other + " --resume --records " + grown);
    EXPECT_EQ(refused.status, 2) << other;
    EXPECT_NE(refused.err.find("of a different campaign"), std::string::npos) << other << ": " << refused.err;
  }
  EXPECT_EQ(slurp(grown), slurp(whole));
}

// Two campaigns on one records file, log or IOH folder at once: the second
// is refused while the first runs, and the first's file holds all its runs
// (before, both exited 0 and the file kept whichever wrote last).
TEST(Cli, ASecondCampaignOnTheSameOutputsIsRefusedWhileTheFirstRuns) {
  const std::string records = temp_path("same.jsonl"), log = temp_path("same.csv"), ioh = temp_path("same.ioh");
  const std::string plan = " run --objectives F1,F2,F3 --dims 10 --reps 4 --budget 200 --name mine --threads 1";
  // The first campaign's program waits for the gate, so that it is surely
  // running while the others try; then it asks for the origin until done.
  const std::string gate = temp_path("gate"), err = temp_path("first.err");
  const std::string program = "while [ ! -e " + gate + " ]; do sleep 0.05; done; while true; do"
                              " echo 0 0 0 0 0 0 0 0 0 0; read e || exit 0; read c || exit 0; [ $c = done ] && exit 0; done";
  const pid_t first = start_shell("exec " + std::string(TOLVEX_CLI) + plan + " --external-timeout 60 --external '" +
                                  program + "' --shard 0/2 --records " + records + " --log " + log + " --ioh " + ioh +
                                  " > /dev/null 2> " + err);
  // Open once its records file exists (it is created, and locked, at open).
  for (int i = 0; i < 500 && !std::filesystem::exists(ioh); ++i) usleep(20000);
  const struct {
    std::string options, held;
  } seconds[] = {
      {" --shard 1/2 --records " + records, "--records " + records},
      {" --shard 1/2 --resume --records " + records, "--records " + records},
      {" --seed 2 --log " + log, "--log " + log},
      {" --seed 2 --ioh " + ioh, "--ioh " + ioh},
  };
  for (const auto &second : seconds) {
    Result r = run_tolvex(plan + " --optimiser random" + second.options);
    EXPECT_NE(r.status, 0) << second.options;
    EXPECT_NE(r.err.find(second.held + " is being written by another campaign running now"), std::string::npos)
        << second.options << ": " << r.err;
  }
  write(gate, "");
  int raw = 0;
  ASSERT_EQ(waitpid(first, &raw, 0), first);
  EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << slurp(err);
  EXPECT_EQ(lines(slurp(records)).size(), 6u);  // its shard's 6 runs, each once
  EXPECT_EQ(run_tolvex("merge " + records + " -o " + temp_path("merged.csv")).status, 2);  // half a campaign
  EXPECT_TRUE(std::filesystem::exists(ioh + "/IOHprofiler_f1_F1.json"));
  // Once it has ended, the second shard writes its own file and they merge.
  const std::string other = temp_path("other.jsonl");
  ASSERT_EQ(run_tolvex(plan + " --external-timeout 60 --external '" + program + "' --shard 1/2 --records " + other).status, 0);
  Result merged = run_tolvex("merge " + records + " " + other + " -o " + temp_path("merged.csv"));
  EXPECT_EQ(merged.status, 0) << merged.err;
}

// What nobody reads never blocks a campaign: a FIFO log without a reader is
// refused at once (a reader that comes first gets the whole log), and a
// program that floods its stderr while nobody reads the tool's keeps its
// run going; what could not be passed on is dropped, and said.
// A FIFO log whose reader goes away mid-write: the write fails and is
// reported (exit 1), with every run's record kept; SIGPIPE ended tolvex with
// no word before.
TEST(Cli, AReaderThatGoesAwayIsAnErrorNotASilentEnd) {
  const std::string fifo = temp_path("short.fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const pid_t reader = start_shell("exec head -c 100 " + fifo + " > /dev/null");
  const int held = open(fifo.c_str(), O_WRONLY);  // (waits for the reader, as below)
  ASSERT_GE(held, 0) << std::strerror(errno);
  const std::string records = temp_path("kept.jsonl");
  const Result cut = run_tolvex("run --objectives F1,F2,F3,F4 --dims 2,10 --reps 50 --budget 2000 --log " + fifo +
                                " --records " + records);
  close(held);
  int raw = 0;
  waitpid(reader, &raw, 0);
  EXPECT_EQ(cut.status, 1) << cut.err;
  EXPECT_NE(cut.err.find("cannot write " + fifo + ": Broken pipe"), std::string::npos) << cut.err;
  EXPECT_EQ(lines(slurp(records)).size(), 400u);
}

TEST(Cli, WhatNobodyReadsDoesNotBlockACampaign) {
  const std::string fifo = temp_path("log.fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  Result refused = run_tolvex("run --objectives F1 --dims 2 --reps 1 --budget 20 --log " + fifo);
  EXPECT_EQ(refused.status, 1) << refused.err;
  EXPECT_NE(refused.err.find("--log " + fifo + ": a FIFO that nothing reads: start its reader first"),
            std::string::npos) << refused.err;
  const std::string received = temp_path("received.csv");
  const pid_t reader = start_shell("exec cat " + fifo + " > " + received);
  // Opened for writing here first, which waits for the reader: a loaded
  // machine may start the run before cat has the FIFO open (the run is then
  // rightly refused, and cat would wait for a writer forever).
  const int held = open(fifo.c_str(), O_WRONLY);
  ASSERT_GE(held, 0) << std::strerror(errno);
  Result logged = run_tolvex("run --objectives F1 --dims 2 --reps 2 --budget 20 --log " + fifo);
  close(held);  // (cat ends once every writer has closed)
  EXPECT_EQ(logged.status, 0) << logged.err;
  int raw = 0;
  ASSERT_EQ(waitpid(reader, &raw, 0), reader);
  EXPECT_EQ(slurp(received).rfind("# tolvex run log", 0), 0u) << slurp(received);
  EXPECT_EQ(lines(slurp(received)).size(), 3u + 2 * 5) << slurp(received);  // title, campaign, columns; 1, 2, 5, 10, 20

  // The tool's stderr is a pipe nobody reads (the shell holds its read end).
  // (A short budget: each flood takes a core, and on a loaded machine the
  // program's own loop is what would time the test out.)
  const std::string flood = "yes flooding-stderr >&2 & while true; do echo 0 0; read e || exit 0; read c || exit 0;"
                            " [ $c = done ] && exit 0; done";
  const std::string out = temp_path("flood.out");
  // The campaign under a shell whose stderr is a FIFO that nobody reads: its
  // wait status, or -1 when it was still running after a minute (killed).
  const auto unread_stderr = [&](const std::string &fifo, const std::string &options) {
    const pid_t run = start_shell("mkfifo " + fifo + " && exec 3<>" + fifo + " && exec " + TOLVEX_CLI +
                                  " run --objectives F1 --dims 2 --reps 2 --budget 20 --name mine " + options + " > " +
                                  out + " 2>" + fifo);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int status = 0;
    while (std::chrono::steady_clock::now() < deadline) {
      if (waitpid(run, &status, WNOHANG) == run) return status;
      usleep(50000);
    }
    kill(run, SIGKILL);
    waitpid(run, &status, 0);
    return -1;
  };
  raw = unread_stderr(temp_path("unread"), "--external-timeout 10 --external '" + flood + "'");
  ASSERT_NE(raw, -1) << "the run was blocked by its program's stderr";
  EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << slurp(out);
  EXPECT_EQ(slurp(out).find("# failed"), std::string::npos) << slurp(out);

  // The same flood from programs whose runs fail: tolvex's own message of
  // each failure still goes out whole (the flood never takes the room it
  // needs) and the campaign ends, exit 3. It used to wait for ever on the
  // full pipe.
  raw = unread_stderr(temp_path("unread2"), "--external-timeout 2 --external 'yes flooding-stderr >&2 & sleep 1; exit 1'");
  ASSERT_NE(raw, -1) << "a failure's message waited on a full stderr";
  EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 3) << slurp(out);
}

// Threads for the CPUs the tool may use (taskset), not every core: one
// more CPU allowed, one more thread.
TEST(Cli, RunStartsOneThreadPerCpuItMayUse) {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
  std::vector<int> cpus;
  for (int c = 0; c < CPU_SETSIZE && cpus.size() < 2; ++c) {
    if (CPU_ISSET(c, &allowed)) cpus.push_back(c);
  }
  if (cpus.size() < 2) GTEST_SKIP() << "this process may use one CPU only: nothing to tell apart";
  const auto threads_on = [&](const std::string &list) {
    const pid_t run = start_shell("exec taskset -c " + list + " " + std::string(TOLVEX_CLI) +
                                  " run --objectives F1 --dims 10 --reps 8 --budget 100000000 --optimiser random"
                                  " > /dev/null 2> /dev/null");
    usleep(700000);
    int tasks = 0;
    for ([[maybe_unused]] const auto &task : std::filesystem::directory_iterator("/proc/" + std::to_string(run) + "/task")) {
      ++tasks;
    }
    kill(run, SIGTERM);
    int raw = 0;
    waitpid(run, &raw, 0);
    return tasks;
  };
  const int one = threads_on(std::to_string(cpus[0]));
  const int two = threads_on(std::to_string(cpus[0]) + "," + std::to_string(cpus[1]));
  EXPECT_GE(one, 1);
  EXPECT_EQ(two, one + 1) << "threads on one CPU: " << one << "; on two: " << two;
}

// On a terminal the bar shows the runs done, the time taken and the time
// left (a pseudo-terminal from script(1)); elsewhere nothing is drawn.
TEST(Cli, TheProgressBarShowsTheTimeTakenAndLeft) {
  if (std::system("command -v script > /dev/null 2>&1") != 0) GTEST_SKIP() << "script(1) is not installed (util-linux)";
  const std::string screen = temp_path("screen.txt");
  const std::string command = "script -qec \"" + std::string(TOLVEX_CLI) +
                              " run --objectives F1,F4 --dims 10 --reps 10 --budget 3000000 --optimiser random"
                              " --threads 1 > /dev/null\" /dev/null > " + screen;
  ASSERT_EQ(std::system(command.c_str()), 0);
  const std::string drawn = slurp(screen);
  EXPECT_NE(drawn.find("/20 runs, 0 s elapsed"), std::string::npos) << drawn;
  EXPECT_NE(drawn.find(" s left"), std::string::npos) << drawn;
  Result plain = run_tolvex("run --objectives F1 --dims 2 --reps 2 --budget 20");
  EXPECT_EQ(plain.err.find("runs,"), std::string::npos) << plain.err;
}

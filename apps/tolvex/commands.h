// The subcommands of the tolvex tool. Exit codes: 0 success, 1 a failure
// reading or writing files (or another unexpected failure), 2 invalid
// arguments or input, 3 runs of an external optimiser failed (their records
// are marked failed), 130 interrupted, 143 terminated.
#ifndef TOLVEX_APPS_COMMANDS_H
#define TOLVEX_APPS_COMMANDS_H

#include <csignal>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shortest.h"
#include "tolvex/suite.h"

namespace tolvex_cli {

constexpr int kExitOk = 0;
constexpr int kExitIo = 1;
constexpr int kExitInput = 2;
constexpr int kExitRunsFailed = 3;
constexpr int kExitInterrupted = 130;  // SIGINT (Ctrl-C)
constexpr int kExitTerminated = 143;   // SIGTERM

// SIGPIPE ignored while it lives: a write to a pipe nobody reads any more
// (an external program that exited early, a FIFO log whose reader went
// away) fails with EPIPE and is reported, instead of ending tolvex with no
// word.
class PipeSignalIgnored {
 public:
  PipeSignalIgnored() : previous_(std::signal(SIGPIPE, SIG_IGN)) {}
  ~PipeSignalIgnored() { std::signal(SIGPIPE, previous_); }
  PipeSignalIgnored(const PipeSignalIgnored &) = delete;
  PipeSignalIgnored &operator=(const PipeSignalIgnored &) = delete;

 private:
  void (*previous_)(int);
};

struct EvalOptions {
  std::string objective;
  std::string input = "-";
  bool hex = false;
  bool extended = false;
  int threads = 0;
};
int eval(const EvalOptions &options);

struct RunOptions {
  std::vector<std::string> objectives{"all"};
  std::vector<std::string> dimensions{"10"};
  std::string repetitions = "5";
  std::string budget;  // empty: 10000 x n
  std::string optimiser = "de";
  std::string seed = "1";
  int threads = 0;
  // The outputs asked for, by format name ("log", "records", "ioh"): the
  // records file is written run by run.
  std::map<std::string, std::string> outputs;
  bool resume = false;  // keep the runs already in the records file, run the rest
  std::string shard;    // "i/k"
  // The optimiser's parameters given, by name, as typed ("population": "30").
  std::map<std::string, std::string> parameters;
  std::string target = "0";  // each run ends once its best error is at or below it; 0: none
  std::optional<std::string> name;  // the algorithm's name in the data; default from the settings
  std::string external;             // the user's optimiser program, a command line; empty: none
  std::vector<std::string> user_parameters;  // its parameters, "name=value" as typed (--parameter)
  double external_timeout = 60;     // seconds the program may be silent, or take to exit once told
};
int run(const RunOptions &options);

// tolvex report and tolvex reference (report.cpp): runs `python3 -m tolvex
// COMMAND ARGUMENTS`; returns only when it cannot be started.
int python_command(const std::string &typed, const std::string &command, const std::vector<std::string> &arguments);

// One run of an external optimiser program (external.cpp): the program is
// started with the run's settings in its environment and served over the
// line protocol until it exits or its budget is spent. TOLVEX_OK with the
// result, and `failure` empty or saying why the run failed (a record marked
// failed); TOLVEX_ERROR_INTERRUPTED when *stop was set.
int run_external(const std::string &command, double timeout_seconds, const tolvex_run_settings &settings,
                 const tolvex_plan &plan, const char *name, const int *stop, tolvex_run_result *result,
                 std::string *failure);

struct MergeOptions {
  std::vector<std::string> parts;
  // The outputs asked for, by format name; none given: the log to "-".
  std::map<std::string, std::string> outputs;
};
int merge(const MergeOptions &options);

// Shortest decimal that reads back as the same value (shortest.h).
using ::tolvex::shortest;

// The numbers of one line of points, as tolvex eval and the --external
// protocol read them (text.cpp): separated by spaces, tabs or commas, decimal
// or hexadecimal (inf and nan too), appended to *out. False, with the
// 1-based column and what is wrong, at a token that is not a number.
bool parse_numbers(std::string_view text, std::vector<double> *out, std::size_t *column, std::string *what);

// The objective for a label or name, or null after an error on stderr
// (text.cpp).
const tolvex_objective *objective_or_complain(const std::string &label_or_name);

}  // namespace tolvex_cli

#endif  // TOLVEX_APPS_COMMANDS_H

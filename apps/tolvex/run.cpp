// tolvex run: the experiment driver, a loop over libtolvex_suite's campaign
// (which hands out the runs, resumes, writes the records run by run and
// writes every output), so a campaign run whole, in shards, resumed, or from
// Python gives the same bytes. What is here is the command's own: its
// options, its threads, its signals and its messages.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <mutex>
#include <system_error>
#include <thread>
#include <tuple>

#include <unistd.h>

#include "commands.h"

namespace tolvex_cli {

namespace {

// Set by SIGINT or SIGTERM (what batch schedulers send at a time limit), read
// by the workers and by tolvex_run: atomic accesses only (lock-free, so safe
// in a signal handler), and errno is left as found. stop_signal keeps which.
int stop_requested = 0;
int stop_signal = 0;
extern "C" void on_stop_signal(int signal_number) {
  int saved = errno;
  __atomic_store_n(&stop_signal, signal_number, __ATOMIC_RELAXED);
  __atomic_store_n(&stop_requested, 1, __ATOMIC_RELAXED);
  errno = saved;
}
bool stopping() { return __atomic_load_n(&stop_requested, __ATOMIC_RELAXED) != 0; }

// The option's values as one comma-separated list ("--dims 10 30" is "10,30").
std::string joined(const std::vector<std::string> &values) {
  std::string out;
  for (std::size_t i = 0; i < values.size(); ++i) out += (i == 0 ? "" : ",") + values[i];
  return out;
}

// Reports a refused option as every front end does: the option, then the
// library's statement of its rule. The exit code of bad input.
int refused(const std::string &option, const char *error) {
  std::cerr << "tolvex run: " << option << ": " << error << "\n";
  return kExitInput;
}

// The optimiser's parameters from their --NAME options, into settings.
bool take_parameters(const RunOptions &options, const tolvex_optimiser &optimiser, bool external,
                     tolvex_run_settings *settings) {
  for (const auto &[name, text] : options.parameters) {
    if (external) {
      std::cerr << "tolvex run: --" << name << " is a parameter of a reference optimiser, not of --external\n";
      return false;
    }
    char error[512] = "";
    int k = 0;
    double value = 0;
    if (tolvex_parse_parameter(&optimiser, name.c_str(), text.c_str(), &k, &value, error, sizeof error) != TOLVEX_OK) {
      refused("--" + name, error);
      return false;
    }
    settings->parameters[k] = value;
  }
  return true;
}

// A library status as the exit code: a file, or memory the system refused
// (an internal error is that, as the library's guard reports it), is 1;
// anything else was the input's.
int exit_for(int status) {
  return status == TOLVEX_ERROR_IO || status == TOLVEX_ERROR_INTERNAL ? kExitIo : kExitInput;
}

// What a campaign is asked to be, read from the options: the plan's arrays
// and the texts the settings point into live here.
struct Request {
  tolvex_run_settings settings{};
  std::int64_t budget = 0, budget_per_dimension = 0;
  int objectives[TOLVEX_OBJECTIVE_COUNT], objective_count = 0;
  int dims[TOLVEX_MAX_DIMENSION], dimension_count = 0;
  int repetitions = 0;
  int shard = 0, shards = 1;
  bool external = false;
  std::vector<char> user_parameters = std::vector<char>(TOLVEX_USER_PARAMETERS_SIZE);
  std::vector<const char *> outputs;
};

// Reads every option into `request`: kExitOk, or the exit code of the
// refusal it printed. Every rule is the library's; the command names the
// option it broke.
int read_request(const RunOptions &options, Request *request) {
  char error[1024] = "";
  Request &r = *request;
  if (tolvex_parse_seed(options.seed.c_str(), &r.settings.master_seed, error, sizeof error) != TOLVEX_OK) {
    return refused("--seed", error);
  }
  if (!options.budget.empty() &&
      tolvex_parse_budget(options.budget.c_str(), &r.budget, &r.budget_per_dimension, error, sizeof error) != TOLVEX_OK) {
    return refused("--budget", error);
  }
  if (tolvex_parse_objectives(joined(options.objectives).c_str(), r.objectives, &r.objective_count, error,
                              sizeof error) != TOLVEX_OK) {
    return refused("--objectives", error);
  }
  if (tolvex_parse_dimensions(joined(options.dimensions).c_str(), r.dims, &r.dimension_count, error, sizeof error) !=
      TOLVEX_OK) {
    return refused("--dims", error);
  }
  if (tolvex_parse_repetitions(options.repetitions.c_str(), &r.repetitions, error, sizeof error) != TOLVEX_OK) {
    return refused("--reps", error);
  }
  if (tolvex_parse_target(options.target.c_str(), &r.settings.target, error, sizeof error) != TOLVEX_OK) {
    return refused("--target", error);
  }
  if (!options.shard.empty() &&
      tolvex_parse_shard(options.shard.c_str(), &r.shard, &r.shards, error, sizeof error) != TOLVEX_OK) {
    return refused("--shard", error);
  }
  const tolvex_optimiser *chosen = tolvex_find_optimiser(options.optimiser.c_str());
  if (chosen == nullptr) {
    std::cerr << "tolvex run: unknown optimiser '" << options.optimiser << "'\n";
    return kExitInput;
  }
  r.external = !options.external.empty();
  if (r.external && !options.name) {
    std::cerr << "tolvex run: --external needs --name, your optimiser's name in the data\n";
    return kExitInput;
  }
  r.settings.optimiser = r.external ? TOLVEX_OPTIMISER_USER : chosen->id;
  if (!take_parameters(options, *chosen, r.external, &r.settings)) return kExitInput;
  // Your program's own parameters, as the library keeps them: sorted by name.
  if (!options.user_parameters.empty()) {
    if (!r.external) {
      std::cerr << "tolvex run: --parameter is for your own optimiser (--external); " << chosen->cli_name
                << "'s parameters are options of their own (tolvex run --help)\n";
      return kExitInput;
    }
    std::vector<const char *> items;
    for (const std::string &item : options.user_parameters) items.push_back(item.c_str());
    if (tolvex_user_parameters(items.data(), static_cast<int>(items.size()), r.user_parameters.data(),
                               r.user_parameters.size(), error, sizeof error) != TOLVEX_OK) {
      std::cerr << "tolvex run: --parameter: " << error << "\n";
      return kExitInput;
    }
    r.settings.user_parameters = r.user_parameters.data();
  }
  if (options.name && tolvex_check_algorithm_name(options.name->c_str(), error, sizeof error) != TOLVEX_OK) {
    return refused("--name", error);
  }
  r.outputs.assign(tolvex_output_format_count(), nullptr);
  for (int i = 0; i < tolvex_output_format_count(); ++i) {
    const auto given = options.outputs.find(tolvex_output_format_at(i)->name);
    if (given != options.outputs.end()) r.outputs[i] = given->second.c_str();
  }
  return kExitOk;
}

// Opens the campaign: every output is checked (and a resumed file read)
// before the first run is handed out. kExitOk with *campaign, or the exit
// code of the refusal it printed.
int open_campaign(const RunOptions &options, const Request &r, tolvex_campaign **campaign) {
  tolvex_campaign_settings s{};
  s.plan = {r.objective_count, r.objectives, r.dimension_count, r.dims, r.repetitions, r.budget, r.budget_per_dimension};
  s.run = r.settings;
  s.algorithm = options.name ? options.name->c_str() : nullptr;
  s.outputs = r.outputs.data();
  s.resume = options.resume ? 1 : 0;
  s.shard = r.shard;
  s.shards = r.shards;
  char note[1024] = "", error[1024] = "";
  int rule = TOLVEX_RULE_OTHER;
  const int opened = tolvex_campaign_begin(&s, nullptr, campaign, &rule, note, sizeof note, error, sizeof error);
  if (note[0] != '\0') std::cerr << "tolvex run: --resume: " << note << "\n";
  if (opened != TOLVEX_OK) {
    // What resuming found in the files is said to be of --resume.
    const bool of_resume = rule == TOLVEX_RULE_RESUMED_RECORDS || rule == TOLVEX_RULE_RESUMED_FOLDER;
    std::cerr << "tolvex run: " << (of_resume ? "--resume: " : "") << error << "\n";
    return exit_for(opened);
  }
  return kExitOk;
}

// SIGINT and SIGTERM stop the runs while it lives; the handlers found are
// put back.
class StopSignals {
 public:
  StopSignals() {
    __atomic_store_n(&stop_requested, 0, __ATOMIC_RELAXED);
    __atomic_store_n(&stop_signal, 0, __ATOMIC_RELAXED);
    interrupt_ = std::signal(SIGINT, on_stop_signal);
    terminate_ = std::signal(SIGTERM, on_stop_signal);
  }
  ~StopSignals() {
    std::signal(SIGINT, interrupt_);
    std::signal(SIGTERM, terminate_);
  }
  StopSignals(const StopSignals &) = delete;
  StopSignals &operator=(const StopSignals &) = delete;

 private:
  void (*interrupt_)(int) = SIG_DFL;
  void (*terminate_)(int) = SIG_DFL;
};

// What the workers leave: the runs that failed (their program's failure,
// recorded), and the first error that stopped the campaign.
struct Outcome {
  std::mutex mutex;
  std::vector<std::pair<tolvex_run_key, std::string>> failures;
  std::string stop_error;
  int stop_status = TOLVEX_OK;
  std::atomic<std::int64_t> done{0};

  // The first error wins; every thread stops at its next run.
  void stop(const std::string &error, int status) {
    if (stop_error.empty()) {
      stop_error = error;
      stop_status = status;
    }
    __atomic_store_n(&stop_requested, 1, __ATOMIC_RELAXED);
  }
};

// One worker: runs handed out by the campaign, made and given back, until
// none is left or a stop.
void work_on(tolvex_campaign *campaign, const RunOptions &options, bool external, Outcome *outcome) {
  tolvex_record record;
  while (!stopping() && tolvex_campaign_next(campaign, &record) == 1) {
    const tolvex_run_settings &s = record.settings;
    const std::string run_name = std::string(tolvex_objective_at(s.objective - 1)->label) + " n=" +
                                 std::to_string(s.dimension) + " repetition " + std::to_string(s.repetition);
    std::string failure;
    int status = external ? run_external(options.external, options.external_timeout, s, record.plan,
                                         record.algorithm, &stop_requested, &record.result, &failure)
                          : tolvex_run(&s, &record.result, &stop_requested);
    if (status == TOLVEX_ERROR_INTERRUPTED) break;
    std::lock_guard<std::mutex> lock(outcome->mutex);
    if (status != TOLVEX_OK) {
      // (A run's internal error is memory the system refused.)
      outcome->stop(run_name + ": " +
                        (status == TOLVEX_ERROR_INTERNAL ? "out of memory (or an internal error)"
                                                         : tolvex_status_message(status)),
                    status == TOLVEX_ERROR_INTERNAL ? TOLVEX_ERROR_IO : status);
      break;
    }
    record.failure = failure.empty() ? nullptr : failure.c_str();
    if (!failure.empty()) {
      outcome->failures.push_back({{s.objective, s.dimension, s.repetition}, run_name + " failed: " + failure});
    }
    char message[1024] = "";
    status = tolvex_campaign_complete(campaign, &record, message, sizeof message);
    if (status != TOLVEX_OK) outcome->stop(message, status);  // (the library always says why)
    tolvex_run_free(&record.result);
    outcome->done.fetch_add(1);
  }
}

// "[#####     ] 12/950 runs, 1 min 5 s elapsed, 3 min 20 s left" on a
// terminal, as the Python bar draws it, until the runs are done or stopped.
void draw_progress(const std::atomic<std::int64_t> &done, std::int64_t pending) {
  if (!isatty(STDERR_FILENO) || pending <= 0) return;
  const auto start = std::chrono::steady_clock::now();
  const auto minutes = [](long long seconds) {
    return seconds >= 60 ? std::to_string(seconds / 60) + " min " + std::to_string(seconds % 60) + " s"
                         : std::to_string(seconds) + " s";
  };
  while (done.load() < pending && !stopping()) {
    const std::int64_t d = done.load();
    const int filled = static_cast<int>(30 * d / pending);
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::string time = ", " + minutes(static_cast<long long>(elapsed)) + " elapsed";
    if (d > 0) time += ", " + minutes(std::llround(elapsed / static_cast<double>(d) * static_cast<double>(pending - d))) + " left";
    std::fprintf(stderr, "\r[%.*s%*s] %lld/%lld runs%s   ", filled, "##############################", 30 - filled, "",
                 static_cast<long long>(d), static_cast<long long>(pending), time.c_str());
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  std::fprintf(stderr, "\r%79s\r", "");
}

// The pending runs on `threads` threads, with the progress bar, until all
// are made or the campaign stops.
void make_runs(tolvex_campaign *campaign, const RunOptions &options, bool external, std::int64_t pending,
               Outcome *outcome) {
  int threads = options.threads > 0 ? options.threads : tolvex_hardware_threads();
  threads = static_cast<int>(std::max<std::int64_t>(1, std::min<std::int64_t>(threads, pending)));
  // Nothing may escape a thread (it would end the process with no word):
  // memory the system refuses stops the campaign with what is complete kept.
  auto work = [&] {
    try {
      work_on(campaign, options, external, outcome);
    } catch (const std::exception &e) {
      std::lock_guard<std::mutex> lock(outcome->mutex);
      outcome->stop(dynamic_cast<const std::bad_alloc *>(&e) != nullptr ? "out of memory" : e.what(), TOLVEX_ERROR_IO);
    }
  };
  // A thread the system cannot give (a limit on processes or on memory)
  // leaves the campaign to the threads it has; with none, it stops cleanly.
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t) {
    try {
      workers.emplace_back(work);
    } catch (const std::system_error &e) {
      if (workers.empty()) outcome->stop(std::string("cannot start a thread: ") + e.code().message(), TOLVEX_ERROR_IO);
      break;
    }
  }
  draw_progress(outcome->done, pending);
  for (std::thread &w : workers) w.join();
}

// Says what became of the campaign (the failed runs in campaign order, a
// stop and whether --resume picks it up), finishes it, and prints the
// summary; the command's exit code.
int finish(tolvex_campaign *campaign, const RunOptions &options, std::int64_t runs, Outcome *outcome) {
  int exit_code = kExitOk;
  std::sort(outcome->failures.begin(), outcome->failures.end(), [](const auto &a, const auto &b) {
    return std::tie(a.first.objective, a.first.dimension, a.first.repetition) <
           std::tie(b.first.objective, b.first.dimension, b.first.repetition);
  });
  for (const auto &f : outcome->failures) std::cerr << "tolvex run: " << f.second << "\n";
  if (!outcome->failures.empty()) exit_code = kExitRunsFailed;
  std::int64_t kept = 0, completed = 0;
  tolvex_campaign_progress(campaign, nullptr, &kept, &completed);
  const int stopped_by = __atomic_load_n(&stop_signal, __ATOMIC_RELAXED);
  if (!outcome->stop_error.empty()) {
    std::cerr << "tolvex run: " << outcome->stop_error << "; " << kept + completed << " of " << runs
              << " runs completed\n";
    exit_code = exit_for(outcome->stop_status);
  } else if (stopping()) {
    const bool terminated = stopped_by == SIGTERM;
    const bool resumable = std::any_of(options.outputs.begin(), options.outputs.end(), [](const auto &o) {
      return o.first == "records" && o.second != "-";
    });
    std::cerr << "tolvex run: " << (terminated ? "terminated" : "interrupted") << "; " << kept + completed << " of "
              << runs << " runs completed and kept"
              << (resumable ? ": the same command with --resume makes the rest\n"
                            : " (without --records FILE there is nothing to resume)\n");
    exit_code = terminated ? kExitTerminated : kExitInterrupted;
  }
  // The summary (the library's table, as every front end prints it) goes to
  // stderr when an output takes stdout, under any of its names.
  const bool output_to_stdout = std::any_of(options.outputs.begin(), options.outputs.end(), [](const auto &o) {
    return tolvex_writes_to_standard_output(o.second.c_str()) == 1;
  });
  std::fflush(stdout);
  char error[1024] = "";
  const int finished = tolvex_campaign_finish(campaign, error, sizeof error);
  const tolvex_record *records = nullptr;
  std::int64_t count = 0;
  tolvex_campaign_records(campaign, &records, &count);
  std::size_t length = 0;
  if (tolvex_summary(records, count, nullptr, 0, &length) == TOLVEX_OK) {
    std::string text(length + 1, '\0');
    tolvex_summary(records, count, text.data(), text.size(), &length);
    std::fputs(text.c_str(), output_to_stdout ? stderr : stdout);
  }
  if (finished != TOLVEX_OK) {
    std::cerr << "tolvex run: " << error << "\n";
    return exit_for(finished);
  }
  return exit_code;
}

}  // namespace

int run(const RunOptions &options) {
  Request request;
  int code = read_request(options, &request);
  if (code != kExitOk) return code;
  tolvex_campaign *campaign = nullptr;
  code = open_campaign(options, request, &campaign);
  if (code != kExitOk) return code;
  struct Close {
    tolvex_campaign *c;
    ~Close() { tolvex_campaign_free(c); }
  } close_campaign{campaign};
  std::int64_t runs = 0, kept = 0;
  tolvex_campaign_progress(campaign, &runs, &kept, nullptr);
  if (options.resume) {
    std::cerr << "tolvex run: --resume: kept " << kept << " of " << runs << " runs; running the other " << runs - kept
              << "\n";
  }
  Outcome outcome;
  const PipeSignalIgnored pipes;
  {
    const StopSignals signals;
    make_runs(campaign, options, request.external, runs - kept, &outcome);
  }
  return finish(campaign, options, runs, &outcome);
}

}  // namespace tolvex_cli

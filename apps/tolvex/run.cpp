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

}  // namespace

int run(const RunOptions &options) {
  char error[1024] = "";
  tolvex_run_settings settings{};
  std::int64_t budget = 0, budget_per_dimension = 0;
  int objectives[TOLVEX_OBJECTIVE_COUNT], objective_count = 0;
  int dims[TOLVEX_MAX_DIMENSION], dimension_count = 0;
  int repetitions = 0;
  // Every rule is the library's; the command names the option it broke.
  if (tolvex_parse_seed(options.seed.c_str(), &settings.master_seed, error, sizeof error) != TOLVEX_OK) {
    return refused("--seed", error);
  }
  if (!options.budget.empty() &&
      tolvex_parse_budget(options.budget.c_str(), &budget, &budget_per_dimension, error, sizeof error) != TOLVEX_OK) {
    return refused("--budget", error);
  }
  if (tolvex_parse_objectives(joined(options.objectives).c_str(), objectives, &objective_count, error,
                              sizeof error) != TOLVEX_OK) {
    return refused("--objectives", error);
  }
  if (tolvex_parse_dimensions(joined(options.dimensions).c_str(), dims, &dimension_count, error, sizeof error) !=
      TOLVEX_OK) {
    return refused("--dims", error);
  }
  if (tolvex_parse_repetitions(options.repetitions.c_str(), &repetitions, error, sizeof error) != TOLVEX_OK) {
    return refused("--reps", error);
  }
  if (tolvex_parse_target(options.target.c_str(), &settings.target, error, sizeof error) != TOLVEX_OK) {
    return refused("--target", error);
  }
  int shard = 0, shards = 1;
  if (!options.shard.empty() &&
      tolvex_parse_shard(options.shard.c_str(), &shard, &shards, error, sizeof error) != TOLVEX_OK) {
    return refused("--shard", error);
  }
  const tolvex_optimiser *chosen = tolvex_find_optimiser(options.optimiser.c_str());
  if (chosen == nullptr) {
    std::cerr << "tolvex run: unknown optimiser '" << options.optimiser << "'\n";
    return kExitInput;
  }
  const bool external = !options.external.empty();
  if (external && !options.name) {
    std::cerr << "tolvex run: --external needs --name, your optimiser's name in the data\n";
    return kExitInput;
  }
  settings.optimiser = external ? TOLVEX_OPTIMISER_USER : chosen->id;
  if (!take_parameters(options, *chosen, external, &settings)) return kExitInput;
  // Your program's own parameters, as the library keeps them: sorted by name.
  std::vector<char> user_parameters(TOLVEX_USER_PARAMETERS_SIZE);
  if (!options.user_parameters.empty()) {
    if (!external) {
      std::cerr << "tolvex run: --parameter is for your own optimiser (--external); " << chosen->cli_name
                << "'s parameters are options of their own (tolvex run --help)\n";
      return kExitInput;
    }
    std::vector<const char *> items;
    for (const std::string &item : options.user_parameters) items.push_back(item.c_str());
    if (tolvex_user_parameters(items.data(), static_cast<int>(items.size()), user_parameters.data(),
                               user_parameters.size(), error, sizeof error) != TOLVEX_OK) {
      std::cerr << "tolvex run: --parameter: " << error << "\n";
      return kExitInput;
    }
    settings.user_parameters = user_parameters.data();
  }
  if (options.name && tolvex_check_algorithm_name(options.name->c_str(), error, sizeof error) != TOLVEX_OK) {
    return refused("--name", error);
  }

  // The campaign: every output is checked (and a resumed file read) before
  // the first run is handed out.
  std::vector<const char *> outputs(tolvex_output_format_count(), nullptr);
  for (int i = 0; i < tolvex_output_format_count(); ++i) {
    const auto given = options.outputs.find(tolvex_output_format_at(i)->name);
    if (given != options.outputs.end()) outputs[i] = given->second.c_str();
  }
  tolvex_campaign_settings campaign_settings{};
  campaign_settings.plan = {objective_count, objectives, dimension_count, dims, repetitions, budget,
                            budget_per_dimension};
  campaign_settings.run = settings;
  campaign_settings.algorithm = options.name ? options.name->c_str() : nullptr;
  campaign_settings.outputs = outputs.data();
  campaign_settings.resume = options.resume ? 1 : 0;
  campaign_settings.shard = shard;
  campaign_settings.shards = shards;
  tolvex_campaign *campaign = nullptr;
  char note[1024] = "";
  int rule = TOLVEX_RULE_OTHER;
  const int opened = tolvex_campaign_begin(&campaign_settings, nullptr, &campaign, &rule, note, sizeof note, error,
                                           sizeof error);
  if (note[0] != '\0') std::cerr << "tolvex run: --resume: " << note << "\n";
  if (opened != TOLVEX_OK) {
    // What resuming found in the files is said to be of --resume.
    const bool of_resume = rule == TOLVEX_RULE_RESUMED_RECORDS || rule == TOLVEX_RULE_RESUMED_FOLDER;
    std::cerr << "tolvex run: " << (of_resume ? "--resume: " : "") << error << "\n";
    return exit_for(opened);
  }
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
  const std::int64_t pending = runs - kept;

  std::mutex failures_mutex;
  std::vector<std::pair<tolvex_run_key, std::string>> failures;  // runs that failed
  std::string stop_error;  // the first failure to make or keep a run; it stops the campaign
  int stop_status = TOLVEX_OK;
  std::atomic<std::int64_t> done{0};
  __atomic_store_n(&stop_requested, 0, __ATOMIC_RELAXED);
  __atomic_store_n(&stop_signal, 0, __ATOMIC_RELAXED);
  auto previous_interrupt = std::signal(SIGINT, on_stop_signal);
  auto previous_terminate = std::signal(SIGTERM, on_stop_signal);
  // An external program that exits early must not kill tolvex when it is
  // written to: the write fails with EPIPE instead.
  auto previous_pipe = external ? std::signal(SIGPIPE, SIG_IGN) : SIG_DFL;
  int threads = options.threads > 0 ? options.threads : tolvex_hardware_threads();
  threads = static_cast<int>(std::max<std::int64_t>(1, std::min<std::int64_t>(threads, pending)));
  std::vector<std::thread> workers;
  auto work_on = [&] {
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
      std::lock_guard<std::mutex> lock(failures_mutex);
      if (status != TOLVEX_OK) {
        if (stop_error.empty()) {
          // (A run's internal error is memory the system refused.)
          stop_error = run_name + ": " +
                       (status == TOLVEX_ERROR_INTERNAL ? "out of memory (or an internal error)"
                                                        : tolvex_status_message(status));
          stop_status = status == TOLVEX_ERROR_INTERNAL ? TOLVEX_ERROR_IO : status;
        }
        __atomic_store_n(&stop_requested, 1, __ATOMIC_RELAXED);
        break;
      }
      record.failure = failure.empty() ? nullptr : failure.c_str();
      if (!failure.empty()) failures.push_back({{s.objective, s.dimension, s.repetition}, run_name + " failed: " + failure});
      char message[1024] = "";
      status = tolvex_campaign_complete(campaign, &record, message, sizeof message);
      if (status != TOLVEX_OK) {
        if (stop_error.empty()) {
          stop_error = message;  // (the library always says why)
          stop_status = status;
        }
        __atomic_store_n(&stop_requested, 1, __ATOMIC_RELAXED);
      }
      tolvex_run_free(&record.result);
      done.fetch_add(1);
    }
  };
  // Nothing may escape a thread (it would end the process with no word):
  // memory the system refuses stops the campaign with what is complete kept.
  auto work = [&] {
    try {
      work_on();
    } catch (const std::exception &e) {
      std::lock_guard<std::mutex> lock(failures_mutex);
      if (stop_error.empty()) {
        stop_error = dynamic_cast<const std::bad_alloc *>(&e) != nullptr ? "out of memory" : e.what();
        stop_status = TOLVEX_ERROR_IO;
      }
      __atomic_store_n(&stop_requested, 1, __ATOMIC_RELAXED);
    }
  };
  // A thread the system cannot give (a limit on processes or on memory)
  // leaves the campaign to the threads it has; with none, it stops cleanly.
  for (int t = 0; t < threads; ++t) {
    try {
      workers.emplace_back(work);
    } catch (const std::system_error &e) {
      if (workers.empty()) {
        stop_error = std::string("cannot start a thread: ") + e.code().message();
        stop_status = TOLVEX_ERROR_IO;
      }
      break;
    }
  }
  if (isatty(STDERR_FILENO) && pending > 0) {
    // "[#####     ] 12/950 runs, 1 min 5 s elapsed, 3 min 20 s left", as the Python bar draws it.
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
  for (std::thread &w : workers) w.join();
  std::signal(SIGINT, previous_interrupt);
  std::signal(SIGTERM, previous_terminate);
  if (external) std::signal(SIGPIPE, previous_pipe);

  int exit_code = kExitOk;
  // In campaign order, whichever thread made them.
  std::sort(failures.begin(), failures.end(), [](const auto &a, const auto &b) {
    return std::tie(a.first.objective, a.first.dimension, a.first.repetition) <
           std::tie(b.first.objective, b.first.dimension, b.first.repetition);
  });
  for (const auto &f : failures) std::cerr << "tolvex run: " << f.second << "\n";
  if (!failures.empty()) exit_code = kExitRunsFailed;
  std::int64_t completed = 0;
  tolvex_campaign_progress(campaign, nullptr, &kept, &completed);
  const int stopped_by = __atomic_load_n(&stop_signal, __ATOMIC_RELAXED);
  if (!stop_error.empty()) {
    std::cerr << "tolvex run: " << stop_error << "; " << kept + completed << " of " << runs << " runs completed\n";
    exit_code = exit_for(stop_status);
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

}  // namespace tolvex_cli

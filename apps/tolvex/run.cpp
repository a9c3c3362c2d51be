// tolvex run: the experiment driver.
//
// Every output is written by libtolvex_suite from the sorted run records
// (tolvex_write_log, tolvex_write_records, tolvex_write_ioh), so a campaign
// run whole, in shards, resumed, or from Python gives the same bytes.
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <cstring>
#include <cstdio>
#include <iostream>
#include <map>
#include <mutex>
#include <sstream>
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

struct RunKey {
  int objective, dimension, repetition;
  bool operator<(const RunKey &o) const {
    return std::tie(objective, dimension, repetition) < std::tie(o.objective, o.dimension, o.repetition);
  }
};

bool parse_shard(const std::string &text, int *index, int *count) {
  if (text.empty()) {
    *index = 0;
    *count = 1;
    return true;
  }
  char slash = 0;
  std::istringstream in(text);
  if (!(in >> *index >> slash >> *count) || slash != '/' || !in.eof() || *count < 1 || *index < 0 ||
      *index >= *count) {
    return false;
  }
  return true;
}

// The target of the summary's success count: the smallest target IOHanalyzer
// users commonly set.
// Without the spaces around it ("F1, F4" lists " F4").
std::string trimmed(const std::string &text) {
  const std::size_t begin = text.find_first_not_of(" \t");
  if (begin == std::string::npos) return "";
  return text.substr(begin, text.find_last_not_of(" \t") - begin + 1);
}


}  // namespace

int run(const RunOptions &options) {
  char error[256] = "";
  std::uint64_t seed = 0;
  if (tolvex_parse_seed(trimmed(options.seed).c_str(), &seed, error, sizeof error) != TOLVEX_OK) {
    std::cerr << "tolvex run: --seed: " << error << "\n";
    return kExitInput;
  }
  std::int64_t budget = 0;
  if (!options.budget.empty() &&
      tolvex_parse_budget(trimmed(options.budget).c_str(), &budget, error, sizeof error) != TOLVEX_OK) {
    std::cerr << "tolvex run: --budget: " << error << "\n";
    return kExitInput;
  }
  std::vector<std::string> dimension_items, objective_items;
  if (!list_items(options.dimensions, "--dims", "tolvex run", &dimension_items) ||
      !list_items(options.objectives, "--objectives", "tolvex run", &objective_items)) {
    return kExitInput;
  }
  std::vector<int> dims;
  for (const std::string &d : dimension_items) {
    char *end = nullptr;
    const long n = std::strtol(d.c_str(), &end, 10);
    if (d.empty() || end != d.c_str() + d.size() || n < 0 || n > TOLVEX_MAX_DIMENSION) {
      std::cerr << "tolvex run: --dims: a dimension is a whole number from 1 to " << TOLVEX_MAX_DIMENSION << ", not '"
                << d << "'\n";
      return kExitInput;
    }
    dims.push_back(static_cast<int>(n));
  }
  std::vector<const tolvex_objective *> objectives;
  for (const std::string &name : objective_items) {
    if (name == "all") {
      for (int i = 0; i < TOLVEX_OBJECTIVE_COUNT; ++i) objectives.push_back(tolvex_objective_at(i));
      continue;
    }
    const tolvex_objective *o = objective_or_complain(name);
    if (o == nullptr) return kExitInput;
    objectives.push_back(o);
  }
  std::sort(objectives.begin(), objectives.end(),
            [](const tolvex_objective *a, const tolvex_objective *b) { return a->number < b->number; });
  objectives.erase(std::unique(objectives.begin(), objectives.end()), objectives.end());
  std::sort(dims.begin(), dims.end());
  dims.erase(std::unique(dims.begin(), dims.end()), dims.end());
  int shard = 0, shards = 1;
  if (!parse_shard(options.shard, &shard, &shards)) {
    std::cerr << "tolvex run: --shard takes i/k with 0 <= i < k, not '" << options.shard << "'\n";
    return kExitInput;
  }
  const tolvex_optimiser *chosen = tolvex_find_optimiser(options.optimiser.c_str());
  if (chosen == nullptr) {
    std::cerr << "tolvex run: unknown optimiser '" << options.optimiser << "'\n";
    return kExitInput;
  }
  const bool external = !options.external.empty();
  const int optimiser = external ? TOLVEX_OPTIMISER_USER : chosen->id;
  if (external && !options.name) {
    std::cerr << "tolvex run: --external needs --name, your optimiser's name in the data\n";
    return kExitInput;
  }

  for (const tolvex_objective *o : objectives) {
    for (int n : dims) {
      if (n < o->min_dimension || n > o->max_dimension) {
        std::cerr << "tolvex run: " << o->label << " takes dimensions " << o->min_dimension << " to "
                  << o->max_dimension << ", not " << n << "\n";
        return kExitInput;
      }
    }
  }
  // The whole campaign, not this shard: every record carries it, so that a
  // merge knows which runs must be present.
  std::vector<int> plan_objectives;
  for (const tolvex_objective *o : objectives) plan_objectives.push_back(o->number);
  const tolvex_plan plan{static_cast<int>(plan_objectives.size()), plan_objectives.data(), static_cast<int>(dims.size()),
                         dims.data(), options.repetitions, budget};

  // The runs of this shard, in the campaign's order (the library's).
  struct Job {
    const tolvex_objective *objective;
    RunKey key;
  };
  const std::int64_t run_count = tolvex_plan_runs(&plan, shard, shards, nullptr, 0);
  std::vector<tolvex_run_key> keys(static_cast<std::size_t>(std::max<std::int64_t>(0, run_count)));
  tolvex_plan_runs(&plan, shard, shards, keys.data(), static_cast<std::int64_t>(keys.size()));
  std::vector<Job> jobs;
  for (const tolvex_run_key &k : keys) {
    jobs.push_back({tolvex_objective_at(k.objective - 1), {k.objective, k.dimension, k.repetition}});
  }

  std::vector<tolvex_run_settings> run_settings(jobs.size());
  for (std::size_t j = 0; j < jobs.size(); ++j) {
    tolvex_run_settings &settings = run_settings[j];
    settings.objective = jobs[j].key.objective;
    settings.dimension = jobs[j].key.dimension;
    settings.repetition = jobs[j].key.repetition;
    settings.optimiser = optimiser;
    settings.budget = budget;
    settings.master_seed = seed;
    settings.population = options.population;
    settings.f = options.f;
    settings.cr = options.cr;
    settings.target = options.target;
  }
  for (const tolvex_run_settings &s : run_settings) {
    if (tolvex_run_settings_check(&s, error, sizeof error) != TOLVEX_OK) {
      std::cerr << "tolvex run: " << error << "\n";
      return kExitInput;
    }
  }
  std::vector<std::string> failures(jobs.size());  // why an external run failed; empty when it completed
  auto record_of = [&](std::size_t j, const tolvex_run_result &result) {
    tolvex_record record{};
    tolvex_run_settings_resolve(&run_settings[j], &record.settings);
    record.version = tolvex_version();
    record.math = tolvex_math();
    record.algorithm = options.name ? options.name->c_str() : nullptr;
    record.plan = plan;
    record.result = result;
    record.failure = failures[j].empty() ? nullptr : failures[j].c_str();
    return record;
  };

  // A records file (not standard output) is written run by run, so that a
  // crash keeps every completed run, and rewritten in campaign order at the
  // end.
  const bool run_by_run = !options.records.empty() && options.records != "-";
  if (options.resume && !run_by_run) {
    std::cerr << "tolvex run: --resume needs --records FILE, the file the interrupted campaign wrote\n";
    return kExitInput;
  }
  if (int shared = refuse_shared_outputs({{"--log", options.log}, {"--records", options.records}, {"--ioh", options.ioh}},
                                         "tolvex run");
      shared != kExitOk) {
    return shared;
  }
  // A records file that holds runs is a campaign's: never overwritten unasked.
  if (run_by_run && !options.resume) {
    std::error_code ec;
    if (std::filesystem::is_regular_file(options.records, ec) && std::filesystem::file_size(options.records, ec) > 0 &&
        !ec) {
      std::cerr << "tolvex run: --records " << options.records
                << " already holds records: add --resume to continue that campaign, or name a new file\n";
      return kExitInput;
    }
  }
  std::vector<tolvex_run_result> records(jobs.size(), tolvex_run_result{0, 0, 0, nullptr});
  std::vector<int> status(jobs.size(), 1);  // 1: not run
  std::vector<const tolvex_record *> kept(jobs.size(), nullptr);  // runs of the file resumed (owned by `held`)
  tolvex_record *held = nullptr;
  std::int64_t held_count = 0;
  std::int64_t keep_bytes = 0;
  struct Release {
    tolvex_record **held;
    std::int64_t *count;
    ~Release() { tolvex_free_records(*held, *count); }
  } release_held{&held, &held_count};
  bool take_ioh_folder = false;  // the IOH folder this campaign's interrupted run left
  if (options.resume) {
    char note[1024];
    const int read = tolvex_read_records_to_resume(options.records.c_str(), &held, &held_count, &keep_bytes, note,
                                                   sizeof note, error, sizeof error);
    if (read != TOLVEX_OK) {
      std::cerr << "tolvex run: --resume: " << error << "\n";
      return read == TOLVEX_ERROR_IO ? kExitIo : kExitInput;
    }
    if (note[0] != '\0') std::cerr << "tolvex run: --resume: " << note << "\n";
    std::map<RunKey, std::size_t> job_of;
    for (std::size_t j = 0; j < jobs.size(); ++j) job_of[jobs[j].key] = j;
    for (std::int64_t k = 0; k < held_count; ++k) {
      const tolvex_record &h = held[k];
      const RunKey key{h.settings.objective, h.settings.dimension, h.settings.repetition};
      const auto found = job_of.find(key);
      const std::string run = std::string(tolvex_objective_at(key.objective - 1)->label) + " n=" +
                              std::to_string(key.dimension) + " repetition " + std::to_string(key.repetition);
      if (found == job_of.end()) {
        std::cerr << "tolvex run: --resume: " << options.records << " holds " << run
                  << ", which this campaign" << (shards > 1 ? " shard" : "") << " does not run\n";
        return kExitInput;
      }
      const std::size_t j = found->second;
      const tolvex_record mine = record_of(j, h.result);
      // A failed run is made again.
      if (h.failure != nullptr) continue;
      char difference[512];
      if (tolvex_campaign_difference(&h, &mine, difference, sizeof difference) != 0) {
        std::cerr << "tolvex run: --resume: " << options.records << " holds runs of a different campaign: "
                  << difference << "\n";
        return kExitInput;
      }
      if (kept[j] != nullptr) {  // written twice: only an identical copy may be dropped
        if (tolvex_same_record(kept[j], &h) != 1) {
          std::cerr << "tolvex run: --resume: " << options.records << " holds two different results for " << run << "\n";
          return kExitInput;
        }
        continue;
      }
      kept[j] = &h;
      records[j] = h.result;
      status[j] = TOLVEX_OK;
    }
    std::size_t kept_count = 0;
    for (const tolvex_record *k : kept) kept_count += k != nullptr;
    std::cerr << "tolvex run: --resume: kept " << kept_count << " of " << jobs.size() << " runs; running the other "
              << jobs.size() - kept_count << "\n";
    // An IOH folder that a graceful stop of this campaign wrote holds exactly
    // what its kept runs give: it is taken (emptied, and written again at the
    // end). Any other non-empty folder is refused below.
    std::error_code ec;
    if (!options.ioh.empty() && std::filesystem::is_directory(options.ioh, ec) &&
        !std::filesystem::is_empty(options.ioh, ec)) {
      std::vector<tolvex_record> kept_records;
      for (std::size_t j = 0; j < jobs.size(); ++j) {
        if (kept[j] != nullptr) kept_records.push_back(record_of(j, records[j]));
      }
      if (!ioh_folder_holds(options.ioh, kept_records)) {
        std::cerr << "tolvex run: --resume: --ioh " << options.ioh
                  << " holds files that this campaign's completed runs did not write: give a new or empty folder\n";
        return kExitIo;
      }
      take_ioh_folder = true;
    }
  }
  if (options.name && (options.name->empty() || options.name->size() > TOLVEX_MAX_ALGORITHM_NAME ||
                       options.name->find('\0') != std::string::npos)) {
    std::cerr << "tolvex run: --name: the algorithm's name is 1 to " << TOLVEX_MAX_ALGORITHM_NAME
              << " bytes of text, not '" << *options.name << "'\n";
    return kExitInput;
  }
  if (take_ioh_folder) {
    std::error_code ec;
    std::filesystem::remove_all(options.ioh, ec);
  }
  // Nothing is computed before every output is known to be writable.
  if (int prepared = prepare_outputs(options.log, options.ioh, run_by_run ? std::string() : options.records,
                                     "tolvex run");
      prepared != kExitOk) {
    return prepared;
  }
  tolvex_record_sink *sink = nullptr;
  if (run_by_run && tolvex_record_sink_open(options.records.c_str(), keep_bytes, &sink, error, sizeof error) != TOLVEX_OK) {
    std::cerr << "tolvex run: " << error << "\n";
    return kExitIo;
  }
  std::vector<std::size_t> pending;
  for (std::size_t j = 0; j < jobs.size(); ++j) {
    if (kept[j] == nullptr) pending.push_back(j);
  }
  std::mutex sink_mutex;
  std::string sink_error;  // the first failure to append; it stops the campaign
  std::atomic<std::size_t> next{0}, done{0};
  __atomic_store_n(&stop_requested, 0, __ATOMIC_RELAXED);
  __atomic_store_n(&stop_signal, 0, __ATOMIC_RELAXED);
  auto previous_interrupt = std::signal(SIGINT, on_stop_signal);
  auto previous_terminate = std::signal(SIGTERM, on_stop_signal);
  // An external program that exits early must not kill tolvex when it is
  // written to: the write fails with EPIPE instead.
  auto previous_pipe = external ? std::signal(SIGPIPE, SIG_IGN) : SIG_DFL;
  int threads = options.threads > 0 ? options.threads : static_cast<int>(std::thread::hardware_concurrency());
  threads = std::max(1, std::min<int>(threads, static_cast<int>(pending.size())));
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back([&] {
      for (std::size_t p; !stopping() && (p = next.fetch_add(1)) < pending.size();) {
        const std::size_t j = pending[p];
        tolvex_record record{};
        if (external) {
          status[j] = run_external(options.external, options.external_timeout, run_settings[j], plan,
                                   options.name->c_str(), &stop_requested, &records[j], &failures[j]);
          if (status[j] == TOLVEX_OK) record = record_of(j, records[j]);
        } else {
          status[j] = tolvex_run_to_record(&run_settings[j], &plan, options.name ? options.name->c_str() : nullptr,
                                           &record, &stop_requested);
          if (status[j] == TOLVEX_OK) records[j] = record.result;
        }
        if (status[j] == TOLVEX_OK && sink != nullptr) {
          char message[1024];
          if (tolvex_record_sink_append(sink, &record, message, sizeof message) != TOLVEX_OK) {
            std::lock_guard<std::mutex> lock(sink_mutex);
            if (sink_error.empty()) sink_error = message;
            __atomic_store_n(&stop_requested, 1, __ATOMIC_RELAXED);
          }
        }
        done.fetch_add(1);
      }
    });
  }
  if (isatty(STDERR_FILENO) && !pending.empty()) {
    while (done.load() < pending.size() && !stopping()) {
      std::size_t d = done.load();
      int filled = static_cast<int>(30 * d / pending.size());
      std::fprintf(stderr, "\r[%.*s%*s] %zu/%zu runs", filled, "##############################", 30 - filled, "", d,
                   pending.size());
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    std::fprintf(stderr, "\r%60s\r", "");
  }
  for (std::thread &w : workers) w.join();
  std::signal(SIGINT, previous_interrupt);
  std::signal(SIGTERM, previous_terminate);
  if (external) std::signal(SIGPIPE, previous_pipe);
  char close_error[1024];
  if (sink != nullptr && tolvex_record_sink_close(sink, close_error, sizeof close_error) != TOLVEX_OK &&
      sink_error.empty()) {
    sink_error = close_error;
  }

  int exit_code = kExitOk;
  std::vector<tolvex_record> done_records;  // sorted: jobs are in campaign order
  std::size_t completed = 0;
  for (std::size_t j = 0; j < jobs.size(); ++j) {
    if (status[j] == TOLVEX_OK) {
      ++completed;
      done_records.push_back(record_of(j, records[j]));
      if (!failures[j].empty()) {
        std::cerr << "tolvex run: " << jobs[j].objective->label << " n=" << jobs[j].key.dimension << " repetition "
                  << jobs[j].key.repetition << " failed: " << failures[j] << "\n";
        exit_code = kExitRunsFailed;
      }
    } else if (status[j] != 1 && status[j] != TOLVEX_ERROR_INTERRUPTED) {
      std::cerr << "tolvex run: " << jobs[j].objective->label << " n=" << jobs[j].key.dimension << ": "
                << tolvex_status_message(status[j]) << "\n";
      exit_code = kExitInput;
    }
  }
  const int stopped_by = __atomic_load_n(&stop_signal, __ATOMIC_RELAXED);
  if (!sink_error.empty()) {
    std::cerr << "tolvex run: " << sink_error << "; " << completed << " of " << jobs.size()
              << " runs completed\n";
    exit_code = kExitIo;
  } else if (stopping()) {
    const bool terminated = stopped_by == SIGTERM;
    std::cerr << "tolvex run: " << (terminated ? "terminated" : "interrupted") << "; " << completed << " of "
              << jobs.size() << " runs completed and kept\n";
    exit_code = terminated ? kExitTerminated : kExitInterrupted;
  }

  // The summary (the library's table, as every front end prints it) goes to
  // stderr when an output takes stdout.
  std::FILE *summary = options.log == "-" || options.records == "-" ? stderr : stdout;
  const tolvex_record *data = done_records.empty() ? nullptr : done_records.data();
  const auto done_count = static_cast<std::int64_t>(done_records.size());
  std::size_t length = 0;
  if (tolvex_summary(data, done_count, nullptr, 0, &length) == TOLVEX_OK) {
    std::string text(length + 1, '\0');
    tolvex_summary(data, done_count, text.data(), text.size(), &length);
    std::fputs(text.c_str(), summary);
  }
  int written = write_outputs(done_records, options.log, options.ioh, run_by_run ? std::string() : options.records,
                              "tolvex run");
  // The run-by-run file becomes the records in campaign order, the same bytes
  // as a campaign never interrupted: written beside it, then renamed over it,
  // so that a crash now still leaves one file or the other whole.
  if (run_by_run && sink_error.empty()) {
    const std::string beside = options.records + ".partial";
    const int status_written = tolvex_write_records(done_records.empty() ? nullptr : done_records.data(),
                                                    static_cast<std::int64_t>(done_records.size()), beside.c_str());
    if (status_written != TOLVEX_OK || std::rename(beside.c_str(), options.records.c_str()) != 0) {
      std::cerr << "tolvex run: cannot write " << (status_written != TOLVEX_OK ? beside : options.records) << ": "
                << std::strerror(errno) << "\n";
      std::remove(beside.c_str());
      if (written == kExitOk) written = kExitIo;
    }
  }
  for (std::size_t j = 0; j < jobs.size(); ++j) {
    if (kept[j] == nullptr) tolvex_run_free(&records[j]);
  }
  return written != kExitOk ? written : exit_code;
}

}  // namespace tolvex_cli

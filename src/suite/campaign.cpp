// A campaign: the flow every front end runs, written once. The runs of a
// plan's shard are handed out one at a time, their records taken back as
// they complete (and appended to the records file), and at the end the
// records are sorted in campaign order and written to the outputs.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "machine_limits.h"
#include "output_lock.h"
#include "outputs.h"
#include "owned_record.h"
#include "record_identity.h"
#include "record_lines.h"
#include "record_sink.h"
#include "setting_names.h"
#include "setting_rules.h"
#include "statuses.h"

namespace fs = std::filesystem;
using namespace tolvex::records;

struct tolvex_campaign {
  std::vector<int> objectives, dimensions;
  tolvex_plan plan{};
  tolvex_run_settings run{};
  std::optional<std::string> algorithm;
  std::string user_parameters;                       // run.user_parameters points into it
  std::vector<std::optional<std::string>> outputs;  // one per output format
  std::optional<std::string> run_by_run;            // the records file, written run by run
  std::vector<tolvex_run_key> keys;                 // the shard's runs, in campaign order
  std::map<RunKey, std::size_t> index_of;
  std::vector<std::unique_ptr<OwnedRecord>> held;   // per run: kept or completed, or none
  std::vector<std::size_t> pending;
  std::size_t next = 0;
  std::int64_t kept = 0, completed = 0;
  RecordSink *sink = nullptr;
  bool sink_failed = false;
  std::vector<OutputLock> locks;  // every output file and folder, held until the campaign ends
  bool finished = false;
  mutable std::mutex mutex;
  mutable std::vector<tolvex_record> views;

  const char *algorithm_name() const { return algorithm ? algorithm->c_str() : nullptr; }

  // The record of run k before it is made: the campaign's identity, no result.
  tolvex_record blank(std::size_t k) const {
    tolvex_record r{};
    r.settings = run;
    r.settings.objective = keys[k].objective;
    r.settings.dimension = keys[k].dimension;
    r.settings.repetition = keys[k].repetition;
    r.settings.budget = tolvex_plan_budget(&plan, keys[k].dimension);
    tolvex_run_settings_resolve(&r.settings, &r.settings);
    r.version = tolvex_version();
    r.math = tolvex_math();
    r.algorithm = algorithm_name();
    r.plan = plan;
    return r;
  }

  // Why a record is not one of this campaign's runs, or "" with its index.
  std::string foreign(const tolvex_record &record, std::size_t *k) const {
    const auto found = index_of.find(key(record));
    if (found == index_of.end()) {
      return describe(key(record)) + ", which this campaign" + (keys.size() < total() ? " shard" : "") +
             " does not run";
    }
    *k = found->second;
    const std::string difference = campaign_difference(record, blank(*k));
    return difference.empty() ? "" : describe(key(record)) + " of a different campaign: " + difference;
  }

  // Whether a record of a smaller campaign is, but for its plan, this
  // campaign's run: its objectives and dimensions among these, no more
  // repetitions, the same budget. A run's seed and budget depend only on
  // the master seed and its place, so the run is the same in both, and a
  // campaign grows by resuming it with the larger plan.
  bool grows_into(const tolvex_record &record, std::size_t k) const {
    const tolvex_plan &p = record.plan;
    if (p.repetitions > plan.repetitions || p.budget != plan.budget || p.budget_per_dimension != plan.budget_per_dimension) {
      return false;
    }
    for (int i = 0; i < p.objective_count; ++i) {
      if (!std::binary_search(objectives.begin(), objectives.end(), p.objectives[i])) return false;
    }
    for (int i = 0; i < p.dimension_count; ++i) {
      if (!std::binary_search(dimensions.begin(), dimensions.end(), p.dimensions[i])) return false;
    }
    tolvex_record relabelled = record;
    relabelled.plan = plan;
    return campaign_difference(relabelled, blank(k)).empty();
  }

  std::size_t total() const {
    return static_cast<std::size_t>(plan.objective_count) * static_cast<std::size_t>(plan.dimension_count) *
           static_cast<std::size_t>(plan.repetitions);
  }

  // Takes a record for run k: an identical copy of one held is dropped.
  int hold(std::size_t k, const tolvex_record &record, std::string *error, bool *dropped) {
    *dropped = false;
    if (held[k] != nullptr) {
      if (same_record(held[k]->view(), record)) {
        *dropped = true;
        return TOLVEX_OK;
      }
      *error = "two different results for " + describe(key(record));
      return TOLVEX_ERROR_BAD_ARGUMENT;
    }
    held[k] = std::make_unique<OwnedRecord>(OwnedRecord::of(record));
    return TOLVEX_OK;
  }

  std::vector<tolvex_record> sorted() const {
    std::vector<tolvex_record> out;
    for (const auto &h : held) {
      if (h != nullptr) out.push_back(h->view());
    }
    return out;
  }
};

namespace {

// Bytes in GiB, to three significant digits.
std::string gib_text(double bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3g", bytes / (1024.0 * 1024.0 * 1024.0));
  return text;
}

// Opening a campaign is a sequence of steps whose order is the guarantee
// that a refused campaign loses nothing: its settings are checked before
// any file is looked at; every output is checked before any is touched (a
// refused one leaves the others as they were); the outputs are locked
// before anything is read or changed; a folder is emptied only once the
// runs kept prove it is this campaign's; and nothing is created before
// every output is known to be writable. Each step keeps its part of that,
// and returns a status with the message in `error`.
struct Opening {
  const tolvex_campaign_settings &s;
  tolvex_campaign *c;
  const SettingNames &names;
  std::string *note;
  std::string *error;
  int *rule;
  std::vector<const char *> paths;  // one per output format, as given (NULL: not written)
  std::int64_t keep_bytes = 0;      // the records file's whole lines, kept on resuming
  bool take_folders = false;        // a folder output holds what the kept runs wrote

  int refuse(int status, int broken, std::string message) {
    *error = std::move(message);
    *rule = broken;
    return status;
  }

  // The settings, checked (a plan's arrays before they are read), then
  // copied; every run's settings checked before any is made; the name the
  // runs carry. Touches no file.
  int take_settings() {
    char message[512] = "";
    if (tolvex_plan_check(&s.plan, message, sizeof message) != TOLVEX_OK) {
      return refuse(TOLVEX_ERROR_BAD_ARGUMENT, TOLVEX_RULE_OTHER, message);
    }
    c->objectives.assign(s.plan.objectives, s.plan.objectives + s.plan.objective_count);
    c->dimensions.assign(s.plan.dimensions, s.plan.dimensions + s.plan.dimension_count);
    c->plan = s.plan;
    c->plan.objectives = c->objectives.data();
    c->plan.dimensions = c->dimensions.data();
    c->run = s.run;
    if (s.run.user_parameters != nullptr) c->user_parameters = s.run.user_parameters;
    c->run.user_parameters = c->user_parameters.empty() ? nullptr : c->user_parameters.c_str();
    if (s.algorithm != nullptr) c->algorithm = s.algorithm;
    if (s.algorithm != nullptr && tolvex_check_algorithm_name(s.algorithm, message, sizeof message) != TOLVEX_OK) {
      return refuse(TOLVEX_ERROR_BAD_ARGUMENT, TOLVEX_RULE_OTHER, message);
    }
    if (s.run.optimiser == TOLVEX_OPTIMISER_USER && s.algorithm == nullptr) {
      return refuse(TOLVEX_ERROR_BAD_ARGUMENT, TOLVEX_RULE_OTHER, "your own optimiser's runs need its name in the data");
    }
    for (int o : c->objectives) {
      for (int n : c->dimensions) {
        tolvex_run_settings run = s.run;
        run.objective = o;
        run.dimension = n;
        run.repetition = 0;
        run.budget = tolvex_plan_budget(&c->plan, n);
        const int status = tolvex_run_settings_check(&run, message, sizeof message);
        if (status != TOLVEX_OK) return refuse(status, TOLVEX_RULE_OTHER, message);
      }
    }
    // Without a name of its own, a run is named by its optimiser and changed
    // parameters. A value given for a parameter whose default depends on n may
    // equal the default at one dimension only; the campaign's name then holds
    // it at every dimension, so that all its runs carry one name.
    if (!c->algorithm) {
      const std::string name = campaign_algorithm_name(s.run, c->plan);
      for (int n : c->dimensions) {
        tolvex_run_settings run = s.run;
        run.objective = c->objectives[0];
        run.dimension = n;
        run.budget = tolvex_plan_budget(&c->plan, n);
        tolvex_run_settings_resolve(&run, &run);
        if (default_algorithm_name(run) != name) c->algorithm = name;
      }
    }
    return TOLVEX_OK;
  }

  // The shard's runs, in campaign order. Every run's record is held until
  // the end, to be written in campaign order: a campaign whose records
  // cannot fit is refused now, not after hours of runs. A held run takes at
  // least about 1.5 KB (measured: 950,000 runs of 2 evaluations, with a
  // records file, peaked at 1.37 GB).
  int choose_runs() {
    const int shards = s.shards <= 1 ? 1 : s.shards;
    const int shard = s.shards <= 1 ? 0 : s.shard;
    const std::int64_t count = tolvex_plan_runs(&c->plan, shard, shards, nullptr, 0);
    if (count < 0) {
      return refuse(TOLVEX_ERROR_BAD_ARGUMENT, TOLVEX_RULE_OTHER,
                    names.name("shard") + ": " +
                        tolvex::settings::shard_rule(std::to_string(s.shard) + "/" + std::to_string(s.shards)));
    }
    constexpr std::uint64_t kHeldRunBytes = 1536;
    const std::uint64_t memory = tolvex::usable_memory();
    if (static_cast<std::uint64_t>(count) > memory / kHeldRunBytes) {
      return refuse(TOLVEX_ERROR_BAD_ARGUMENT, TOLVEX_RULE_OTHER,
                    "the campaign" + std::string(shards > 1 ? "'s shard" : "") + " has " + std::to_string(count) +
                        " runs, whose records need at least " + gib_text(static_cast<double>(count) * kHeldRunBytes) +
                        " GiB of memory to be held, and this process may use " +
                        gib_text(static_cast<double>(memory)) + " GiB: split it into shards (" +
                        names.with("shard", "i/k") + "), each run where it fits, then merge them");
    }
    c->keys.resize(static_cast<std::size_t>(count));
    tolvex_plan_runs(&c->plan, shard, shards, c->keys.data(), count);
    for (std::size_t k = 0; k < c->keys.size(); ++k) {
      c->index_of[{c->keys[k].objective, c->keys[k].dimension, c->keys[k].repetition}] = k;
    }
    c->held.resize(c->keys.size());
    return TOLVEX_OK;
  }

  // Every output checked, none touched: none shared, "-" only where it
  // means standard output, each writable without losing anything. (A folder
  // a stopped run of this campaign wrote is taken over on resuming: checked
  // against the kept runs in resume_records.)
  int check_outputs() {
    const int formats = tolvex_output_format_count();
    c->outputs.resize(formats);
    paths.assign(formats, nullptr);
    if (s.outputs != nullptr) {
      for (int i = 0; i < formats; ++i) {
        if (s.outputs[i] != nullptr) c->outputs[i] = s.outputs[i];
        paths[i] = s.outputs[i];
      }
    }
    int status = check_shared_outputs(paths.data(), names, error);
    for (int i = 0; status == TOLVEX_OK && i < formats; ++i) {
      if (s.resume && tolvex_output_format_at(i)->kind == TOLVEX_OUTPUT_FOLDER) continue;
      status = check_output(i, paths[i], names, error);
    }
    if (status != TOLVEX_OK) return status;
    const std::optional<std::string> &records_path = c->outputs[records_format_index()];
    if (records_path && *records_path != "-") {
      // Written beside and renamed over at the end: through a link, that is
      // its target, so the link stays a link.
      std::error_code ec;
      c->run_by_run = fs::is_symlink(fs::symlink_status(*records_path, ec)) ? fs::canonical(*records_path).string()
                                                                             : *records_path;
    }
    if (s.resume && !c->run_by_run) {
      return refuse(TOLVEX_ERROR_BAD_ARGUMENT, TOLVEX_RULE_OTHER,
                    names.name("resume") + " needs " + names.with("records", "FILE") +
                        ", the file the interrupted campaign wrote");
    }
    return TOLVEX_OK;
  }

  // Each output file and folder held (flock) before anything is read or
  // changed, so that what follows sees no other campaign's writes and makes
  // none over them.
  int lock_outputs() {
    for (int i = 0; i < static_cast<int>(paths.size()); ++i) {
      if (paths[i] == nullptr || std::strcmp(paths[i], "-") == 0) continue;
      const tolvex_output_format *format = tolvex_output_format_at(i);
      OutputLock lock;
      const int status = lock.take(names.with(format->name, paths[i]),
                                   i == records_format_index() ? *c->run_by_run : std::string(paths[i]),
                                   format->kind == TOLVEX_OUTPUT_FOLDER, error);
      if (status != TOLVEX_OK) return status;
      c->locks.push_back(std::move(lock));
    }
    return TOLVEX_OK;
  }

  // A records file that holds runs is a campaign's: never overwritten unasked.
  int refuse_held_records() {
    std::error_code ec;
    if (c->run_by_run && !s.resume && fs::is_regular_file(*c->run_by_run, ec) &&
        fs::file_size(*c->run_by_run, ec) > 0 && !ec) {
      return refuse(TOLVEX_ERROR_BAD_ARGUMENT, TOLVEX_RULE_RECORDS_EXIST,
                    names.with("records", *c->run_by_run) + " already holds records: resume (" +
                        names.name("resume") + ") to continue that campaign, or name a new file");
    }
    return TOLVEX_OK;
  }

  // On resuming: the records file's runs, checked to be this campaign's
  // and kept (a run of the smaller campaign it grew from becomes one of
  // its own); a folder output that is not empty must hold exactly what the
  // kept runs give, or it is someone else's and refused.
  int resume_records() {
    if (!s.resume) return TOLVEX_OK;
    std::vector<OwnedRecord> file;
    int status = read_record_file(c->run_by_run->c_str(), true, &file, &keep_bytes, note, error);
    if (status != TOLVEX_OK) return status;
    std::size_t grown = 0;
    for (std::size_t line = 0; line < file.size(); ++line) {
      tolvex_record r = file[line].view();
      std::size_t k = 0;
      std::string wrong = c->foreign(r, &k);
      if (!wrong.empty() && c->index_of.count(key(r)) > 0 && c->grows_into(r, k)) {
        r.plan = c->plan;  // a run of the smaller campaign, now one of this one's
        wrong.clear();
        ++grown;
      }
      if (!wrong.empty()) {
        return refuse(TOLVEX_ERROR_BAD_ARGUMENT, TOLVEX_RULE_RESUMED_RECORDS, *c->run_by_run + " holds " + wrong);
      }
      if (r.failure != nullptr) continue;  // a failed run is made again
      bool dropped = false;
      status = c->hold(k, r, error, &dropped);
      if (status != TOLVEX_OK) {
        return refuse(status, TOLVEX_RULE_RESUMED_RECORDS, *c->run_by_run + " holds " + *error);
      }
      c->kept += dropped ? 0 : 1;
    }
    if (grown > 0) {
      *note += (note->empty() ? "" : "; ") + std::to_string(grown) + " run(s) of a smaller campaign (" +
               c->run_by_run.value() + ") kept as runs of this larger one";
    }
    std::error_code ec;
    for (int i = 0; i < static_cast<int>(c->outputs.size()); ++i) {
      const tolvex_output_format *format = tolvex_output_format_at(i);
      if (format->kind != TOLVEX_OUTPUT_FOLDER || !c->outputs[i]) continue;
      const std::string &folder = *c->outputs[i];
      if (!fs::is_directory(folder, ec) || fs::is_empty(folder, ec)) continue;
      if (!output_holds(*format, folder, c->sorted())) {
        return refuse(TOLVEX_ERROR_IO, TOLVEX_RULE_RESUMED_FOLDER,
                      names.with(format->name, folder) +
                          " holds files that this campaign's completed runs did not write: give a new or empty folder");
      }
      take_folders = true;
    }
    return TOLVEX_OK;
  }

  // The folders resume_records proved this campaign's, emptied (their
  // contents go, not the folder: the campaign's lock is on the folder).
  void take_over_folders() {
    if (!take_folders) return;
    std::error_code ec;
    for (int i = 0; i < static_cast<int>(c->outputs.size()); ++i) {
      if (tolvex_output_format_at(i)->kind != TOLVEX_OUTPUT_FOLDER || !c->outputs[i]) continue;
      std::vector<fs::path> inside;
      for (fs::directory_iterator it(*c->outputs[i], ec), end; !ec && it != end; it.increment(ec)) inside.push_back(it->path());
      for (const fs::path &p : inside) fs::remove_all(p, ec);
    }
  }

  // The outputs made ready (files created or emptied, folders created) and
  // the records file opened for appending, whole lines kept; then the runs
  // still to make.
  int prepare() {
    for (int i = 0; i < static_cast<int>(paths.size()); ++i) {
      if (i == records_format_index() && c->run_by_run) continue;
      const int status = prepare_output(i, paths[i], names, error);
      if (status != TOLVEX_OK) return status;
    }
    if (c->run_by_run) {
      char message[1024] = "";
      const int status = record_sink_open(c->run_by_run->c_str(), keep_bytes, &c->sink, message, sizeof message);
      if (status != TOLVEX_OK) return refuse(status, TOLVEX_RULE_OTHER, message);
    }
    for (std::size_t k = 0; k < c->keys.size(); ++k) {
      if (c->held[k] == nullptr) c->pending.push_back(k);
    }
    return TOLVEX_OK;
  }
};

int open_campaign(const tolvex_campaign_settings &s, const SettingNames &names, tolvex_campaign *c, std::string *note,
                  std::string *error, int *rule) {
  Opening opening{s, c, names, note, error, rule, {}};
  for (int (Opening::*step)() : {&Opening::take_settings, &Opening::choose_runs, &Opening::check_outputs,
                                 &Opening::lock_outputs, &Opening::refuse_held_records, &Opening::resume_records}) {
    const int status = (opening.*step)();
    if (status != TOLVEX_OK) return status;
  }
  opening.take_over_folders();
  return opening.prepare();
}

}  // namespace

extern "C" {

int tolvex_campaign_open(const tolvex_campaign_settings *settings, tolvex_campaign **campaign, char *note,
                         size_t note_size, char *error, size_t error_size) {
  return tolvex_campaign_begin(settings, nullptr, campaign, nullptr, note, note_size, error, error_size);
}

int tolvex_campaign_begin(const tolvex_campaign_settings *settings, const tolvex_setting_names *spelled,
                          tolvex_campaign **campaign, int *rule, char *note, size_t note_size, char *error,
                          size_t error_size) {
  put_message(note, note_size, "");
  if (rule != nullptr) *rule = TOLVEX_RULE_OTHER;
  if (settings == nullptr || campaign == nullptr) return TOLVEX_ERROR_NULL_POINTER;
  *campaign = nullptr;
  put_message(error, error_size, "");
  return with_message(guarded([&] {
    auto c = std::make_unique<tolvex_campaign>();
    std::string noted, message;
    int broken = TOLVEX_RULE_OTHER;
    const int status = open_campaign(*settings, SettingNames(spelled), c.get(), &noted, &message, &broken);
    if (rule != nullptr) *rule = broken;
    put_message(note, note_size, noted);
    if (status != TOLVEX_OK) {
      put_message(error, error_size, message);
      if (c->sink != nullptr) record_sink_close(c->sink, nullptr, 0);
      c->sink = nullptr;
      for (OutputLock &lock : c->locks) lock.release(true);
      return status;
    }
    *campaign = c.release();
    return TOLVEX_OK;
  }), error, error_size);
}

int tolvex_campaign_next(tolvex_campaign *campaign, tolvex_record *record) {
  if (campaign == nullptr || record == nullptr) return TOLVEX_ERROR_NULL_POINTER;
  std::lock_guard<std::mutex> lock(campaign->mutex);
  if (campaign->next >= campaign->pending.size()) return 0;
  *record = campaign->blank(campaign->pending[campaign->next++]);
  return 1;
}

int tolvex_campaign_complete(tolvex_campaign *campaign, const tolvex_record *record, char *error, size_t error_size) {
  if (campaign == nullptr || record == nullptr) return TOLVEX_ERROR_NULL_POINTER;
  put_message(error, error_size, "");
  return with_message(guarded([&] {
    if (!well_formed(record, 1)) {
      put_message(error, error_size, "not a whole run record");
      return TOLVEX_ERROR_BAD_ARGUMENT;
    }
    // Held and written only as the reader takes it back, so that one bad
    // record cannot make the whole file unreadable for a resume or a merge.
    // (The record alone decides: formed before the campaign is locked.)
    const std::string line = record_line(*record);
    OwnedRecord parsed;
    std::string why;
    if (parse_record_line(line, &parsed, &why) != TOLVEX_OK) {
      put_message(error, error_size, describe(key(*record)) + ": " + why);
      return TOLVEX_ERROR_BAD_ARGUMENT;
    }
    std::lock_guard<std::mutex> lock(campaign->mutex);
    if (campaign->finished) {
      put_message(error, error_size, "the campaign is finished: a run completed after it would reach no output");
      return TOLVEX_ERROR_BAD_ARGUMENT;
    }
    std::size_t k = 0;
    std::string message = campaign->foreign(*record, &k);
    if (!message.empty()) {
      put_message(error, error_size, message);
      return TOLVEX_ERROR_BAD_ARGUMENT;
    }
    bool dropped = false;
    int status = campaign->hold(k, *record, &message, &dropped);
    if (status != TOLVEX_OK) {
      put_message(error, error_size, message);
      return status;
    }
    if (dropped) return TOLVEX_OK;
    ++campaign->completed;
    if (campaign->sink != nullptr) {
      status = record_sink_append(campaign->sink, line, error, error_size);
      if (status != TOLVEX_OK) campaign->sink_failed = true;
    }
    return status;
  }), error, error_size);
}

int tolvex_campaign_progress(const tolvex_campaign *campaign, int64_t *runs, int64_t *kept, int64_t *completed) {
  if (campaign == nullptr) return TOLVEX_ERROR_NULL_POINTER;
  std::lock_guard<std::mutex> lock(campaign->mutex);
  if (runs != nullptr) *runs = static_cast<int64_t>(campaign->keys.size());
  if (kept != nullptr) *kept = campaign->kept;
  if (completed != nullptr) *completed = campaign->completed;
  return TOLVEX_OK;
}

int tolvex_campaign_finish(tolvex_campaign *campaign, char *error, size_t error_size) {
  if (campaign == nullptr) return TOLVEX_ERROR_NULL_POINTER;
  put_message(error, error_size, "");
  return with_message(guarded([&] {
    std::lock_guard<std::mutex> lock(campaign->mutex);
    campaign->next = campaign->pending.size();  // nothing more is handed out
    campaign->finished = true;
    int status = TOLVEX_OK;
    std::string message;
    if (campaign->sink != nullptr) {
      char closing[1024] = "";
      status = record_sink_close(campaign->sink, closing, sizeof closing);
      campaign->sink = nullptr;
      if (status != TOLVEX_OK) {
        campaign->sink_failed = true;
        message = closing;
      }
    }
    const std::vector<tolvex_record> records = campaign->sorted();
    const tolvex_record *data = records.empty() ? nullptr : records.data();
    const auto count = static_cast<std::int64_t>(records.size());
    for (int i = 0; status == TOLVEX_OK && i < tolvex_output_format_count(); ++i) {
      if (!campaign->outputs[i] || (i == records_format_index() && campaign->run_by_run)) continue;
      status = write_output(i, data, count, campaign->outputs[i]->c_str(), &message);
    }
    // The run-by-run file becomes the records in campaign order, the same
    // bytes as a campaign never interrupted: written beside it, then renamed
    // over it, so that a crash now still leaves one file or the other whole.
    // After a failed append it is left as it is.
    if (campaign->run_by_run && !campaign->sink_failed) {
      const std::string beside = *campaign->run_by_run + ".partial";
      errno = 0;
      const int written = tolvex_write_records(data, count, beside.c_str());
      const int reason = errno;  // read before anything else can set it
      const bool renamed = written == TOLVEX_OK && std::rename(beside.c_str(), campaign->run_by_run->c_str()) == 0;
      if (!renamed) {
        if (status == TOLVEX_OK) {
          const int why = written == TOLVEX_OK ? errno : reason;
          message = "cannot write " + (written != TOLVEX_OK ? beside : *campaign->run_by_run) + ": " +
                    (written != TOLVEX_OK && (written != TOLVEX_ERROR_IO || why == 0) ? tolvex_status_message(written)
                                                                                       : std::strerror(why));
          status = TOLVEX_ERROR_IO;
        }
        std::remove(beside.c_str());
      }
    }
    campaign->locks.clear();  // the outputs are whole: another campaign may take them
    if (status != TOLVEX_OK) put_message(error, error_size, message);
    return status;
  }), error, error_size);
}

int tolvex_campaign_records(const tolvex_campaign *campaign, const tolvex_record **records, int64_t *count) {
  if (campaign == nullptr || records == nullptr || count == nullptr) return TOLVEX_ERROR_NULL_POINTER;
  return guarded([&] {
    std::lock_guard<std::mutex> lock(campaign->mutex);
    campaign->views = campaign->sorted();
    *records = campaign->views.empty() ? nullptr : campaign->views.data();
    *count = static_cast<int64_t>(campaign->views.size());
    return TOLVEX_OK;
  });
}

void tolvex_campaign_free(tolvex_campaign *campaign) {
  if (campaign == nullptr) return;
  if (campaign->sink != nullptr) record_sink_close(campaign->sink, nullptr, 0);
  delete campaign;
}

}  // extern "C"

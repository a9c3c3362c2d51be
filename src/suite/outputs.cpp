// The files made from a campaign's records: the driver's CSV log and
// IOHprofiler version 2 for IOHanalyzer (the record lines are in
// record_lines.cpp), the output-format table, and the checks every output
// passes before any work starts.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>

#include <fcntl.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "file_identity.h"
#include "outputs.h"
#include "record_identity.h"
#include "record_lines.h"
#include "setting_names.h"
#include "statuses.h"

namespace tolvex::records {

namespace fs = std::filesystem;
using optimisers::shortest;

namespace {

using Json = nlohmann::ordered_json;

std::vector<std::int64_t> checkpoints(std::int64_t evaluations) {
  std::vector<std::int64_t> out;
  for (std::int64_t decade = 1;; decade *= 10) {
    for (std::int64_t step : {1, 2, 5}) {
      if (decade * step < evaluations) out.push_back(decade * step);
    }
    if (decade > evaluations / 10) break;
  }
  out.push_back(evaluations);
  return out;
}

// The evaluation at which the final best error was first reached.
std::int64_t best_at(const tolvex_run_result &r) {
  for (std::int64_t k = 0; k < r.trace_length; ++k) {
    if (r.trace[k].best_error == r.best_error) return r.trace[k].evaluation;
  }
  return r.evaluations;
}

// The regular files under a folder, by relative path, with their bytes.
bool folder_contents(const fs::path &root, std::map<std::string, std::string> *files) {
  std::error_code ec;
  for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->is_directory(ec)) continue;
    if (!it->is_regular_file(ec)) return false;
    std::ifstream in(it->path(), std::ios::binary);
    if (!in) return false;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    (*files)[fs::relative(it->path(), root, ec).generic_string()] = std::move(bytes);
  }
  return !ec;
}

const tolvex_output_format kFormats[] = {
    {"log", "the CSV log: best error at 1, 2, 5, 10, ... evaluations and at the end of each run", TOLVEX_OUTPUT_FILE, 1,
     "", tolvex_write_log},
    {"records", "the run records, JSON lines, written run by run, for tolvex merge and --resume", TOLVEX_OUTPUT_FILE, 1,
     "", tolvex_write_records},
    {"ioh", "IOHprofiler version 2 data for IOHanalyzer, in a new folder", TOLVEX_OUTPUT_FOLDER, 0,
     " (the folder must be new or empty)", tolvex_write_ioh},
};
constexpr int kFormatCount = static_cast<int>(sizeof kFormats / sizeof kFormats[0]);

}  // namespace

int records_format_index() {
  static const int index = [] {
    for (int i = 0; i < kFormatCount; ++i) {
      if (std::strcmp(kFormats[i].name, "records") == 0) return i;
    }
    return -1;  // (the table always holds it: every campaign's resume reads it)
  }();
  return index;
}

bool output_holds(const tolvex_output_format &format, const std::string &path,
                  const std::vector<tolvex_record> &records) {
  std::error_code ec;
  const bool folder = format.kind == TOLVEX_OUTPUT_FOLDER;
  if (path == "-" || !(folder ? fs::is_directory(path, ec) : fs::is_regular_file(path, ec))) return false;
  // What the records give, written beside the output, then compared.
  std::string scratch = path + ".check-XXXXXX";
  if (mkdtemp(scratch.data()) == nullptr) return false;
  const fs::path expected = fs::path(scratch) / format.name;
  const bool written = format.write(records.empty() ? nullptr : records.data(),
                                    static_cast<std::int64_t>(records.size()), expected.c_str()) == TOLVEX_OK;
  std::map<std::string, std::string> have, want;
  bool same = false;
  if (written && folder) {
    same = folder_contents(path, &have) && folder_contents(expected, &want) && have == want;
  } else if (written) {
    std::ifstream a(path, std::ios::binary), b(expected, std::ios::binary);
    same = a && b && std::string(std::istreambuf_iterator<char>(a), {}) == std::string(std::istreambuf_iterator<char>(b), {});
  }
  fs::remove_all(scratch, ec);
  return same;
}

int check_shared_outputs(const char *const *paths, const SettingNames &names, std::string *error) {
  std::map<fs::path, int> seen;  // resolved path -> the format that named it
  int on_stdout = -1;            // the format that takes standard output
  for (int i = 0; i < kFormatCount; ++i) {
    if (paths[i] == nullptr) continue;
    const std::string path = paths[i];
    if (path == "-") {
      if (!kFormats[i].to_stdout) {
        *error = names.name(kFormats[i].name) + ": the " + kFormats[i].name +
                 " output is a folder, and cannot go to standard output";
        return TOLVEX_ERROR_BAD_ARGUMENT;
      }
      // Two formats in one stream could not be told apart.
      if (on_stdout >= 0) {
        *error = names.name(kFormats[on_stdout].name) + " and " + names.name(kFormats[i].name) +
                 " both name standard output (-): give one of them a file";
        return TOLVEX_ERROR_BAD_ARGUMENT;
      }
      on_stdout = i;
      continue;
    }
    if (path.empty()) {
      *error = names.name(kFormats[i].name) + ": an empty path";
      return TOLVEX_ERROR_BAD_ARGUMENT;
    }
    std::error_code ec;
    const fs::path resolved = fs::weakly_canonical(fs::absolute(path, ec), ec);
    const auto [it, inserted] = seen.emplace(ec ? fs::path(path) : resolved, i);
    if (!inserted) {
      *error = names.name(kFormats[it->second].name) + " and " + names.name(kFormats[i].name) +
               " name the same file, " + path + ": one would overwrite the other";
      return TOLVEX_ERROR_BAD_ARGUMENT;
    }
  }
  // Names that differ but are one file: a hard link, or /dev/stdout (or
  // /dev/stderr on the same terminal) beside "-".
  std::map<FileIdentity, int> files;  // an existing file -> the format that named it
  for (int i = 0; i < kFormatCount; ++i) {
    if (paths[i] == nullptr) continue;
    const std::optional<FileIdentity> file = file_identity(paths[i]);
    if (!file) continue;
    const auto [it, inserted] = files.emplace(*file, i);
    if (inserted) continue;
    const std::string both = std::string(paths[it->second]) + " and " + paths[i];
    *error = names.name(kFormats[it->second].name) + " and " + names.name(kFormats[i].name) +
             (tolvex_writes_to_standard_output(paths[i]) == 1
                  ? " both write to standard output (" + both + "): give one of them a file"
                  : " name the same file (" + both + "): one would overwrite the other");
    return TOLVEX_ERROR_BAD_ARGUMENT;
  }
  return TOLVEX_OK;
}

int check_output(int index, const char *path, const SettingNames &names, std::string *error) {
  const tolvex_output_format &format = kFormats[index];
  if (path == nullptr || std::strcmp(path, "-") == 0) return TOLVEX_OK;
  const std::string option = names.with(format.name, path);
  std::error_code ec;
  const fs::path given(path);
  // A link is followed to what it names, and that is what must be fit to be
  // written; the link itself is never replaced.
  const fs::file_status status = fs::status(given, ec);
  if (fs::is_symlink(fs::symlink_status(given, ec)) && !fs::exists(status)) {
    *error = option + ": a symbolic link to nothing";
    return TOLVEX_ERROR_IO;
  }
  if (!fs::exists(status)) {
    const fs::path parent = given.parent_path().empty() ? fs::path(".") : given.parent_path();
    if (!fs::is_directory(parent, ec)) {
      *error = option + ": the folder " + parent.string() + " does not exist";
      return TOLVEX_ERROR_IO;
    }
    if (access(parent.c_str(), W_OK) != 0) {
      *error = option + ": cannot write in the folder " + parent.string() + ": " + std::strerror(errno);
      return TOLVEX_ERROR_IO;
    }
    return TOLVEX_OK;
  }
  if (format.kind == TOLVEX_OUTPUT_FOLDER) {
    if (!fs::is_directory(status) || !fs::is_empty(given, ec)) {
      *error = option + ": the folder must be new or empty";
      return TOLVEX_ERROR_IO;
    }
    return TOLVEX_OK;
  }
  if (fs::is_directory(status)) {
    *error = option + ": a folder, not a file";
    return TOLVEX_ERROR_IO;
  }
  // The records are read back, resumed and renamed into place: a regular
  // file only (a FIFO would block until some reader came).
  if (index == records_format_index() && !fs::is_regular_file(status)) {
    *error = option + ": the records go to a regular file";
    return TOLVEX_ERROR_IO;
  }
  // A log is written whole over an earlier log; any other file is the
  // user's, and is not overwritten unasked.
  if (format.write == tolvex_write_log && fs::is_regular_file(status) && fs::file_size(given, ec) > 0) {
    std::ifstream in(given, std::ios::binary);
    std::string first;
    std::getline(in, first);
    if (first.rfind("# tolvex run log", 0) != 0) {  // (a log of any version)
      *error = option + " holds data that is not a tolvex log: give a new file, or remove this one";
      return TOLVEX_ERROR_IO;
    }
  }
  if (access(path, W_OK) != 0) {
    *error = option + ": cannot write: " + std::strerror(errno);
    return TOLVEX_ERROR_IO;
  }
  return TOLVEX_OK;
}

int prepare_output(int index, const char *path, const SettingNames &names, std::string *error) {
  const tolvex_output_format &format = kFormats[index];
  if (path == nullptr || std::strcmp(path, "-") == 0) return TOLVEX_OK;
  std::error_code ec;
  if (format.kind == TOLVEX_OUTPUT_FOLDER) {
    const fs::path folder(path);
    if (fs::exists(folder, ec) && (!fs::is_directory(folder, ec) || !fs::is_empty(folder, ec))) {
      *error = names.with(format.name, path) + ": the folder must be new or empty";
      return TOLVEX_ERROR_IO;
    }
    if (!fs::exists(folder, ec) && !fs::create_directory(folder, ec)) {
      *error = std::string("cannot create the folder ") + path + ": " + ec.message();
      return TOLVEX_ERROR_IO;
    }
    return TOLVEX_OK;
  }
  // A FIFO or a device has nothing to empty (and a FIFO opened and closed
  // here would tell its reader the output had ended).
  const fs::file_status status = fs::status(path, ec);
  if (fs::exists(status) && !fs::is_regular_file(status)) return TOLVEX_OK;
  std::FILE *f = std::fopen(path, "wb");
  if (f == nullptr || std::fclose(f) != 0) {
    *error = std::string("cannot write ") + path + ": " + std::strerror(errno);
    return TOLVEX_ERROR_IO;
  }
  return TOLVEX_OK;
}

int write_output(int index, const tolvex_record *records, std::int64_t count, const char *path, std::string *error) {
  const tolvex_output_format &format = kFormats[index];
  std::fflush(stdout);  // "-" is written to the same stdout as the caller's
  errno = 0;
  const int status = format.write(records, count, path);
  if (status != TOLVEX_OK) {
    const int reason = errno;
    // The hint explains a refusal of what is there; a failed write (a full
    // disk) has its own reason.
    *error = std::string("cannot write ") + (std::strcmp(path, "-") == 0 ? "standard output" : path) + ": " +
             (status == TOLVEX_ERROR_IO && reason != 0 ? std::strerror(reason) : tolvex_status_message(status)) +
             (status == TOLVEX_ERROR_IO && reason == 0 ? format.failure_hint : "");
    // A folder output was new or empty: what a failed write left in it goes.
    if (format.kind == TOLVEX_OUTPUT_FOLDER && reason != 0) {
      std::error_code ec;
      std::vector<fs::path> written;
      for (fs::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec)) written.push_back(it->path());
      for (const fs::path &p : written) fs::remove_all(p, ec);
    }
  }
  return status;
}

int write_file(const char *path, const std::string &text) {
  if (path == nullptr) return TOLVEX_ERROR_NULL_POINTER;
  // Written once, to the process's own stream: reopening /dev/stdout would
  // truncate a file the caller redirected it to.
  if (std::strcmp(path, "-") == 0) {
    const bool ok = std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0;
    return ok ? TOLVEX_OK : TOLVEX_ERROR_IO;
  }
  // Opened without waiting: a FIFO that nothing reads is an error (ENXIO),
  // not a campaign blocked for ever; the writes themselves then wait.
  const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd < 0) return TOLVEX_ERROR_IO;
  std::FILE *out = fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) == 0 ? fdopen(fd, "wb") : nullptr;
  if (out == nullptr) {
    const int reason = errno;
    ::close(fd);
    errno = reason;
    return TOLVEX_ERROR_IO;
  }
  const bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
  const bool closed = std::fclose(out) == 0;  // a full disk may only show here
  return written && closed ? TOLVEX_OK : TOLVEX_ERROR_IO;
}

}  // namespace tolvex::records

using namespace tolvex::records;

extern "C" {

int tolvex_write_log(const tolvex_record *records, int64_t count, const char *path) {
  return guarded([&] {
    if (!well_formed(records, count)) return TOLVEX_ERROR_BAD_ARGUMENT;
    std::string text = TOLVEX_LOG_TITLE "\n";
    if (count > 0) {
      text += TOLVEX_LOG_CAMPAIGN;
      bool first = true;
      for (const auto &[field, value] : campaign_fields(records, count)) {
        text += (first ? "" : " ") + field + "=" + value;
        first = false;
      }
      text += "\n";
    }
    text += TOLVEX_LOG_COLUMNS "\n";
    for (std::int64_t i = 0; i < count; ++i) {
      const tolvex_record &r = records[i];
      if (r.failure != nullptr) continue;
      const std::string prefix = std::string(tolvex_objective_at(r.settings.objective - 1)->label) + ',' +
                                 std::to_string(r.settings.dimension) + ',' + std::to_string(r.settings.repetition) + ',' +
                                 optimiser_of(r.settings).info.record_name + ',' + std::to_string(r.settings.master_seed) + ',';
      std::int64_t k = 0;
      double best = r.result.trace[0].best_error;
      for (std::int64_t c : checkpoints(r.result.evaluations)) {
        while (k < r.result.trace_length && r.result.trace[k].evaluation <= c) best = r.result.trace[k++].best_error;
        text += prefix + std::to_string(c) + ',' + shortest(best) + '\n';
      }
    }
    return write_file(path, text);
  });
}

int tolvex_write_ioh(const tolvex_record *all_records, int64_t all_count, const char *directory) {
  return guarded([&] {
    if (directory == nullptr) return TOLVEX_ERROR_NULL_POINTER;
    if (!well_formed(all_records, all_count)) return TOLVEX_ERROR_BAD_ARGUMENT;
    const std::vector<tolvex_record> kept = completed(all_records, all_count);
    const tolvex_record *records = kept.data();
    const auto count = static_cast<std::int64_t>(kept.size());
    const fs::path root(directory);
    // The reader takes every .json in the tree for an index and refuses a
    // tree with any .csv or .txt: the folder must hold this data alone.
    if (fs::exists(root) && (!fs::is_directory(root) || !fs::is_empty(root))) return TOLVEX_ERROR_IO;
    fs::create_directories(root);

    // Records are sorted, so each objective's runs, and within it each
    // dimension's runs, are contiguous and in repetition order.
    for (std::int64_t begin = 0; begin < count;) {
      const tolvex_record &first = records[begin];
      const tolvex_objective &o = *tolvex_objective_at(first.settings.objective - 1);
      std::int64_t end = begin;
      while (end < count && records[end].settings.objective == first.settings.objective) ++end;

      const std::string id = std::to_string(o.number);
      const std::string data_dir = "data_f" + id + "_" + o.label;
      fs::create_directories(root / data_dir);
      Json index;
      index["version"] = "0.3.23";
      index["suite"] = "tolvex";
      index["function_id"] = o.number;
      index["function_name"] = o.label;
      index["maximization"] = false;
      index["algorithm"] = {{"name", algorithm_of(first)}, {"info", optimiser_of(first.settings).ioh_info(first.settings)}};
      Json attributes = Json::array({{{"tolvex_version", first.version}},
                                     {{"tolvex_math", first.math}},
                                     {{"master_seed", std::to_string(first.settings.master_seed)}}});
      // Only for a budget in proportion to n, and for a target, so that other
      // campaigns keep their bytes.
      if (first.plan.budget_per_dimension != 0) attributes.push_back({{"budget", budget_text(first.plan)}});
      if (first.settings.target != 0) attributes.push_back({{"target", shortest(first.settings.target)}});
      index["experiment_attributes"] = attributes;
      index["run_attributes"] = Json::array({"rep"});
      index["attributes"] = Json::array({"evaluations", "raw_y"});
      index["scenarios"] = Json::array();
      for (std::int64_t d = begin; d < end;) {
        const int n = records[d].settings.dimension;
        std::int64_t e = d;
        while (e < end && records[e].settings.dimension == n) ++e;
        const std::string data_name = "IOHprofiler_f" + id + "_DIM" + std::to_string(n) + ".dat";
        std::string data;
        Json runs = Json::array();
        for (std::int64_t k = d; k < e; ++k) {
          const tolvex_run_result &r = records[k].result;
          // A row at every strict improvement, and the last evaluation always.
          data += "evaluations raw_y\n";
          for (std::int64_t t = 0; t < r.trace_length; ++t) {
            data += std::to_string(r.trace[t].evaluation) + " " + shortest(r.trace[t].best_error) + "\n";
          }
          Json run;
          run["instance"] = 1;
          run["evals"] = r.evaluations;
          run["best"] = {{"evals", best_at(r)}, {"y", r.best_error}};
          run["rep"] = records[k].settings.repetition;
          runs.push_back(run);
        }
        Json scenario;
        scenario["dimension"] = n;
        scenario["path"] = data_dir + "/" + data_name;
        scenario["runs"] = runs;
        index["scenarios"].push_back(scenario);
        int status = write_file((root / data_dir / data_name).c_str(), data);
        if (status != TOLVEX_OK) return status;
        d = e;
      }
      int status = write_file((root / ("IOHprofiler_f" + id + "_" + o.label + ".json")).c_str(), index.dump(1) + "\n");
      if (status != TOLVEX_OK) return status;
      begin = end;
    }
    return TOLVEX_OK;
  });
}

const tolvex_output_format *tolvex_output_format_at(int index) {
  return index >= 0 && index < kFormatCount ? &kFormats[index] : nullptr;
}

int tolvex_output_format_count(void) { return kFormatCount; }

int tolvex_output_holds(int index, const tolvex_record *records, int64_t count, const char *path) {
  const tolvex_output_format *format = tolvex_output_format_at(index);
  if (format == nullptr || path == nullptr || count < 0 || (count > 0 && records == nullptr)) return 0;
  try {
    return output_holds(*format, path, std::vector<tolvex_record>(records, records + count)) ? 1 : 0;
  } catch (...) {
    return 0;  // (out of memory: not known to hold them, so written again)
  }
}

int tolvex_writes_to_standard_output(const char *path) {
  if (path == nullptr) return 0;
  if (std::strcmp(path, "-") == 0) return 1;
  const std::optional<tolvex::FileIdentity> file = tolvex::file_identity(path);
  return file && file == tolvex::file_identity("-") ? 1 : 0;
}

int tolvex_prepare_outputs(const char *const *paths, char *error, size_t error_size) {
  return tolvex_prepare_named_outputs(paths, nullptr, error, error_size);
}

int tolvex_prepare_named_outputs(const char *const *paths, const tolvex_setting_names *spelled, char *error,
                                 size_t error_size) {
  if (paths == nullptr) return TOLVEX_ERROR_NULL_POINTER;
  put_message(error, error_size, "");
  return with_message(guarded([&] {
    const SettingNames names(spelled);
    std::string message;
    int status = check_shared_outputs(paths, names, &message);
    // Every output checked before any is touched.
    for (int i = 0; status == TOLVEX_OK && i < kFormatCount; ++i) status = check_output(i, paths[i], names, &message);
    for (int i = 0; status == TOLVEX_OK && i < kFormatCount; ++i) {
      status = prepare_output(i, paths[i], names, &message);
    }
    if (status != TOLVEX_OK) put_message(error, error_size, message);
    return status;
  }), error, error_size);
}

int tolvex_write_outputs(const tolvex_record *records, int64_t count, const char *const *paths, char *error,
                         size_t error_size) {
  if (paths == nullptr) return TOLVEX_ERROR_NULL_POINTER;
  put_message(error, error_size, "");
  return with_message(guarded([&] {
    for (int i = 0; i < kFormatCount; ++i) {
      if (paths[i] == nullptr) continue;
      std::string message;
      const int status = write_output(i, records, count, paths[i], &message);
      if (status != TOLVEX_OK) {
        put_message(error, error_size, message);
        return status;
      }
    }
    return TOLVEX_OK;
  }), error, error_size);
}

}  // extern "C"

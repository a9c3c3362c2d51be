// The records as JSON lines: one line per run, written and read back.
// Every record line is a pure function of the record, so equal records give
// equal bytes whichever process or machine ran them.
#include "record_lines.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "outputs.h"
#include "owned_record.h"
#include "record_identity.h"
#include "statuses.h"
#include "utf8.h"

namespace tolvex::records {

namespace fs = std::filesystem;
using optimisers::Entry;

namespace {

// JSON objects keep their keys in the order written: the files are meant to
// be read by people and diffed, and equal records must give equal bytes.
using Json = nlohmann::ordered_json;

// A parameter as a JSON number: a whole-number one as an integer.
Json parameter_value(const tolvex_parameter &p, double value) {
  return p.integer ? Json(static_cast<long long>(value)) : Json(value);
}

}  // namespace

std::string record_line(const tolvex_record &r) {
  // Written field by field, each value by the JSON library as a scalar: its
  // arrays and objects free themselves through a stack they allocate, so a
  // failed allocation while one was built or freed would end the process (an
  // exception inside a destructor). The bytes are those of the library's own
  // dump of the whole object, keys in this order.
  const tolvex_run_settings &s = r.settings;
  const Entry &e = optimiser_of(s);
  std::string line = "{";
  auto field = [&](const char *key, const std::string &value) {
    line += (line.size() > 1 ? ",\"" : "\"") + std::string(key) + "\":" + value;
  };
  auto text = [](const std::string &t) { return Json(t).dump(); };
  field("objective", text(tolvex_objective_at(s.objective - 1)->label));
  field("dimension", std::to_string(s.dimension));
  field("repetition", std::to_string(s.repetition));
  field("optimiser", text(e.info.record_name));
  for (int k = 0; k < e.info.parameter_count; ++k) {
    line += "," + text(e.parameter(k).name) + ":" + parameter_value(e.parameter(k), s.parameters[k]).dump();
  }
  field("algorithm", text(algorithm_of(r)));
  // Only when given, so that other campaigns keep their bytes: an object of
  // strings, the user's text as given.
  const std::vector<std::string> own = optimisers::user_parameter_items(s.user_parameters);
  if (!own.empty()) {
    std::string object = "{";
    for (const std::string &item : own) {
      const std::size_t equals = item.find('=');
      object += (object.size() > 1 ? "," : "") + text(item.substr(0, equals)) + ":" + text(item.substr(equals + 1));
    }
    field("user_parameters", object + "}");
  }
  field("budget", std::to_string(s.budget));
  if (s.target != 0) field("target", Json(s.target).dump());
  // Seeds as strings: JSON readers lose digits of integers above 2^53.
  field("master_seed", text(std::to_string(s.master_seed)));
  field("tolvex_version", text(r.version));
  field("tolvex_math", text(r.math));
  std::string plan = "{\"objectives\":[";
  for (int i = 0; i < r.plan.objective_count; ++i) {
    plan += (i == 0 ? "" : ",") + text(tolvex_objective_at(r.plan.objectives[i] - 1)->label);
  }
  plan += "],\"dimensions\":[";
  for (int i = 0; i < r.plan.dimension_count; ++i) plan += (i == 0 ? "" : ",") + std::to_string(r.plan.dimensions[i]);
  plan += "],\"repetitions\":" + std::to_string(r.plan.repetitions) + ",\"budget\":" + std::to_string(r.plan.budget);
  // Only when set, so that the records of other campaigns keep their bytes.
  if (r.plan.budget_per_dimension != 0) plan += ",\"budget_per_dimension\":" + std::to_string(r.plan.budget_per_dimension);
  field("campaign", plan + "}");
  field("evaluations", std::to_string(r.result.evaluations));
  field("best_error", Json(r.result.best_error).dump());
  std::string trace = "[";
  for (std::int64_t k = 0; k < r.result.trace_length; ++k) {
    trace += (k == 0 ? "[" : ",[") + std::to_string(r.result.trace[k].evaluation) + "," +
             Json(r.result.trace[k].best_error).dump() + "]";
  }
  field("trace", trace + "]");
  if (r.failure != nullptr) field("failure", text(r.failure));
  return line + "}\n";
}

namespace {

// A whole number from a JSON integer only: 1.9, 2.7 or 9.7e20 is no count,
// and a value outside [lowest, highest] (or the type) is refused, never
// wrapped or truncated.
template <typename Int>
Int whole(const nlohmann::json &value, const char *field, std::int64_t lowest, std::int64_t highest) {
  bool fits = value.is_number_integer();
  std::int64_t v = 0;
  if (fits && value.is_number_unsigned()) {
    fits = value.get<std::uint64_t>() <= static_cast<std::uint64_t>(highest);
    v = fits ? static_cast<std::int64_t>(value.get<std::uint64_t>()) : 0;
  } else if (fits) {
    v = value.get<std::int64_t>();
  }
  if (!fits || v < lowest || v > highest) {
    throw std::invalid_argument(std::string(field) + " is a whole number from " + std::to_string(lowest) + " to " +
                                std::to_string(highest) + ", not " + value.dump());
  }
  return static_cast<Int>(v);
}

// A field that must be there, by name in the message when it is missing.
const nlohmann::json &member(const nlohmann::json &j, const char *field) {
  const auto found = j.find(field);
  if (found == j.end()) throw std::invalid_argument(std::string("no field ") + field);
  return *found;
}

// A JSON string field.
std::string text_of(const nlohmann::json &value, const char *field) {
  if (!value.is_string()) throw std::invalid_argument(std::string(field) + " is a string, not " + value.dump());
  return value.get<std::string>();
}

// Text a library wrote about itself (its version, its math mode): printable
// and not empty.
std::string label_of(const nlohmann::json &value, const char *field) {
  std::string t = text_of(value, field);
  if (t.empty() || has_control(t)) {
    throw std::invalid_argument(std::string(field) + " is a name of printable text, not " + value.dump());
  }
  return t;
}

// A JSON number field.
double number_of(const nlohmann::json &value, const char *field) {
  if (!value.is_number()) throw std::invalid_argument(std::string(field) + " is a number, not " + value.dump());
  return value.get<double>();
}

// An error f(x) - f(x*): never negative (a rounding below the optimum is
// recorded as 0), at most the largest double (what stands for an error
// beyond the double range).
double error_of(const nlohmann::json &value, const char *field) {
  const double e = number_of(value, field);
  if (!(e >= 0)) throw std::invalid_argument(std::string(field) + " is an error of 0 or more, not " + value.dump());
  return e;
}

// The line as JSON, refusing a key given twice in one object (a reader
// would otherwise keep one of the two values without a word).
nlohmann::json parse_without_duplicate_keys(const std::string &line, std::string *duplicate) {
  std::vector<std::vector<std::string>> keys;  // per open object
  const auto callback = [&](int, nlohmann::json::parse_event_t event, nlohmann::json &parsed) {
    if (event == nlohmann::json::parse_event_t::object_start) keys.emplace_back();
    if (event == nlohmann::json::parse_event_t::object_end && !keys.empty()) keys.pop_back();
    if (event == nlohmann::json::parse_event_t::key && !keys.empty()) {
      const std::string key = parsed.get<std::string>();
      std::vector<std::string> &seen = keys.back();
      if (std::find(seen.begin(), seen.end(), key) != seen.end() && duplicate->empty()) *duplicate = key;
      seen.push_back(key);
    }
    return true;
  };
  return nlohmann::json::parse(line, callback, false);
}

}  // namespace

int parse_record_line(const std::string &line, OwnedRecord *record, std::string *why) {
  std::string duplicate;
  const nlohmann::json j = parse_without_duplicate_keys(line, &duplicate);
  if (j.is_discarded() || !j.is_object()) {
    *why = "not a JSON object";
    return TOLVEX_ERROR_BAD_ARGUMENT;
  }
  if (!duplicate.empty()) {
    *why = "not a tolvex run record (the key \"" + duplicate + "\" is given twice)";
    return TOLVEX_ERROR_BAD_ARGUMENT;
  }
  try {
    OwnedRecord r;
    const tolvex_objective *o = tolvex_find(text_of(member(j, "objective"), "objective").c_str());
    if (o == nullptr) throw std::invalid_argument("unknown objective");
    r.settings.objective = o->number;
    r.settings.dimension = whole<int>(member(j, "dimension"), "dimension", 1, TOLVEX_MAX_DIMENSION);
    r.settings.repetition = whole<int>(member(j, "repetition"), "repetition", 0, INT32_MAX);
    const std::string optimiser = text_of(member(j, "optimiser"), "optimiser");
    const Entry *e = optimisers::entry_named(optimiser.c_str());
    if (e == nullptr || optimiser != e->info.record_name) throw std::invalid_argument("unknown optimiser");
    r.settings.optimiser = e->info.id;
    for (int k = 0; k < e->info.parameter_count; ++k) {
      const tolvex_parameter &p = e->parameter(k);
      const nlohmann::json &value = member(j, p.name);
      if (!value.is_number()) throw std::invalid_argument(std::string(p.name) + " is a number");
      r.settings.parameters[k] = p.integer ? static_cast<double>(whole<std::int64_t>(value, p.name, 0, INT32_MAX))
                                           : value.get<double>();
    }
    if (j.contains("user_parameters")) {
      const nlohmann::json &own = member(j, "user_parameters");
      if (e->info.id != TOLVEX_OPTIMISER_USER || !own.is_object() || own.empty()) {
        throw std::invalid_argument("user_parameters is a non-empty object, for the user's own optimiser only");
      }
      std::vector<std::string> items;
      for (const auto &[name, value] : own.items()) {
        if (!value.is_string()) throw std::invalid_argument("user_parameters holds strings, not " + value.dump());
        // "a=b": "c" would read back as a parameter a of value "b=c".
        if (name.find('=') != std::string::npos) throw std::invalid_argument("a user parameter's name has no \"=\"");
        items.push_back(name + "=" + value.get<std::string>());
      }
      std::string why;
      if (optimisers::user_parameters_text(items, &r.user_parameters, &why) != TOLVEX_OK) {
        throw std::invalid_argument(why);
      }
    }
    r.settings.budget = whole<std::int64_t>(member(j, "budget"), "budget", 1, TOLVEX_MAX_BUDGET);
    r.settings.target = j.contains("target") ? number_of(member(j, "target"), "target") : 0.0;
    if (!(r.settings.target >= 0)) throw std::invalid_argument("a negative target");
    const std::string seed = text_of(member(j, "master_seed"), "master_seed");
    if (seed.empty() || seed.find_first_not_of("0123456789") != std::string::npos ||
        tolvex_parse_seed(seed.c_str(), &r.settings.master_seed, nullptr, 0) != TOLVEX_OK) {
      throw std::invalid_argument("master_seed is a whole number from 0 to 18446744073709551615 in a string, not " +
                                  member(j, "master_seed").dump());
    }
    r.version = label_of(member(j, "tolvex_version"), "tolvex_version");
    // Records from before the field existed carry the default name.
    if (j.contains("algorithm")) {
      r.algorithm = text_of(member(j, "algorithm"), "algorithm");
      if (!sound_name(r.algorithm->c_str()) || r.algorithm->empty() || r.algorithm->find('\0') != std::string::npos) {
        throw std::invalid_argument("an algorithm name of 1 to 200 bytes");
      }
    }
    // Records from before the field existed were computed with libm.
    r.math = j.contains("tolvex_math") ? label_of(member(j, "tolvex_math"), "tolvex_math") : "platform";
    r.evaluations = whole<std::int64_t>(member(j, "evaluations"), "evaluations", 0, TOLVEX_MAX_BUDGET);
    r.best_error = error_of(member(j, "best_error"), "best_error");
    if (j.contains("failure")) {
      r.failure = text_of(member(j, "failure"), "failure");
      if (r.failure->empty() || r.failure->find('\0') != std::string::npos) throw std::invalid_argument("an empty failure");
    }
    const nlohmann::json &trace = member(j, "trace");
    // Only a failed run may have made no evaluation.
    if (!trace.is_array() || (trace.empty() && !r.failure)) throw std::invalid_argument("empty trace");
    // A point at each improvement: evaluations from 1 on, strictly
    // increasing, each best no worse than the one before, and the last the
    // run's best error at its last evaluation.
    for (const auto &point : trace) {
      if (!point.is_array() || point.size() != 2 || !point.at(1).is_number()) {
        throw std::invalid_argument("a trace point is [evaluation, best error]");
      }
      const auto evaluation = whole<std::int64_t>(point.at(0), "a trace evaluation", 1, TOLVEX_MAX_BUDGET);
      const double best = error_of(point.at(1), "a trace point's best error");
      if (!r.trace.empty() && evaluation <= r.trace.back().evaluation) {
        throw std::invalid_argument("the trace's evaluations do not increase at " + std::to_string(evaluation));
      }
      if (!r.trace.empty() && !(best <= r.trace.back().best_error)) {
        throw std::invalid_argument("the trace's best error grows at evaluation " + std::to_string(evaluation));
      }
      r.trace.push_back({evaluation, best});
    }
    if (r.trace.empty() ? r.evaluations != 0 : r.trace.back().evaluation != r.evaluations) {
      throw std::invalid_argument("trace end");
    }
    if (!r.trace.empty() && std::memcmp(&r.trace.back().best_error, &r.best_error, sizeof(double)) != 0) {
      throw std::invalid_argument("the best error is not the trace's last");
    }
    if (!j.contains("campaign")) throw std::invalid_argument("no campaign plan (a record of tolvex before 0.2)");
    const nlohmann::json &campaign = member(j, "campaign");
    if (!campaign.is_object() || !member(campaign, "objectives").is_array() || !member(campaign, "dimensions").is_array()) {
      throw std::invalid_argument("campaign is an object with the lists objectives and dimensions");
    }
    for (const auto &label : member(campaign, "objectives")) {
      const tolvex_objective *po = tolvex_find(text_of(label, "a plan objective").c_str());
      if (po == nullptr) throw std::invalid_argument("unknown objective in the campaign plan");
      r.objectives.push_back(po->number);
    }
    for (const auto &n : member(campaign, "dimensions")) r.dimensions.push_back(whole<int>(n, "a dimension", 1, TOLVEX_MAX_DIMENSION));
    if (r.objectives.empty() || r.dimensions.empty()) throw std::invalid_argument("empty campaign plan");
    r.repetitions = whole<int>(member(campaign, "repetitions"), "repetitions", 1, INT32_MAX);
    r.budget = whole<std::int64_t>(member(campaign, "budget"), "the plan's budget", 0, TOLVEX_MAX_BUDGET);
    r.budget_per_dimension = campaign.contains("budget_per_dimension")
                                 ? whole<std::int64_t>(member(campaign, "budget_per_dimension"), "budget_per_dimension", 0,
                                                       TOLVEX_MAX_BUDGET)
                                 : 0;
    const tolvex_record view = r.view();
    if (!sound_plan(view.plan) || !in_plan(view)) throw std::invalid_argument("the run lies outside its campaign plan");
    *record = std::move(r);
    return TOLVEX_OK;
  } catch (const std::bad_alloc &) {
    throw;
  } catch (const std::exception &e) {
    *why = std::string("not a tolvex run record (") + e.what() + ")";
    return TOLVEX_ERROR_BAD_ARGUMENT;
  }
}

int read_record_file(const char *path, bool to_resume, std::vector<OwnedRecord> *records,
                     std::int64_t *complete_bytes, std::string *note, std::string *error) {
  records->clear();
  if (complete_bytes != nullptr) *complete_bytes = 0;
  std::string content;
  {
    // A device (/dev/zero) would be read for ever: records come from a
    // file or a pipe.
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    if (!ec && fs::exists(status) && !fs::is_regular_file(status) && !fs::is_fifo(status) &&
        !fs::is_directory(status)) {
      *error = std::string("cannot read ") + path + ": not a file or a pipe";
      return TOLVEX_ERROR_IO;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in && to_resume && errno == ENOENT) return TOLVEX_OK;  // nothing run yet
    if (!in || fs::is_directory(path)) {
      *error = std::string("cannot read ") + path + ": " + std::strerror(in ? EISDIR : errno);
      return TOLVEX_ERROR_IO;
    }
    std::ostringstream whole;
    whole << in.rdbuf();
    if (in.bad()) {
      *error = std::string("cannot read ") + path + ": " + std::strerror(errno);
      return TOLVEX_ERROR_IO;
    }
    content = whole.str();
  }
  std::size_t end_of_whole_lines = content.size();
  if (to_resume && !content.empty() && content.back() != '\n') {
    // Only a line after whole record lines can have been cut off by a
    // crash: a file with no newline at all (notes, minified JSON, a
    // binary) is not a campaign's, and is not written over.
    if (content.find('\n') == std::string::npos) {
      *error = std::string(path) + " holds no run record line: not the records of a campaign (give a new file, "
               "or the records file the stopped campaign wrote)";
      return TOLVEX_ERROR_BAD_ARGUMENT;
    }
    end_of_whole_lines = content.rfind('\n') + 1;
    const auto torn_line =
        1 + std::count(content.begin(), content.begin() + static_cast<std::ptrdiff_t>(end_of_whole_lines), '\n');
    if (note != nullptr) {
      *note = std::string(path) + ", line " + std::to_string(torn_line) +
              ": an incomplete last line (cut off while it was written) was dropped";
    }
  }
  if (complete_bytes != nullptr) *complete_bytes = static_cast<std::int64_t>(end_of_whole_lines);
  std::istringstream in(content.substr(0, end_of_whole_lines));
  std::string line;
  for (std::size_t number = 1; std::getline(in, line); ++number) {
    if (line.empty()) continue;
    OwnedRecord record;
    std::string why;
    if (parse_record_line(line, &record, &why) != TOLVEX_OK) {
      *error = std::string(path) + ", line " + std::to_string(number) + ": " + why;
      records->clear();
      return TOLVEX_ERROR_BAD_ARGUMENT;
    }
    records->push_back(std::move(record));
  }
  if (records->empty() && (!to_resume || !content.empty())) {
    // A lost or truncated shard must not merge as "no runs", and a file of
    // blank lines is not one a campaign wrote.
    *error = std::string(path) + " holds no run records";
    return TOLVEX_ERROR_BAD_ARGUMENT;
  }
  return TOLVEX_OK;
}

}  // namespace tolvex::records

using namespace tolvex::records;

extern "C" {

int tolvex_write_records(const tolvex_record *records, int64_t count, const char *path) {
  return guarded([&] {
    if (!well_formed(records, count)) return TOLVEX_ERROR_BAD_ARGUMENT;
    std::string text;
    for (std::int64_t i = 0; i < count; ++i) text += record_line(records[i]);
    return write_file(path, text);
  });
}

int tolvex_read_records(const char *path, tolvex_record **records_out, int64_t *count_out, char *error,
                        size_t error_size) {
  if (path == nullptr || records_out == nullptr || count_out == nullptr) return TOLVEX_ERROR_NULL_POINTER;
  *records_out = nullptr;
  *count_out = 0;
  try {
    std::vector<OwnedRecord> records;
    std::string message;
    const int status = read_record_file(path, false, &records, nullptr, nullptr, &message);
    if (status != TOLVEX_OK) {
      put_message(error, error_size, message);
      return status;
    }
    std::vector<const OwnedRecord *> all;
    for (const OwnedRecord &r : records) all.push_back(&r);
    *records_out = to_c_array(all);
    *count_out = static_cast<int64_t>(records.size());
    return TOLVEX_OK;
  } catch (...) {
    put_message(error, error_size, "out of memory");
    return TOLVEX_ERROR_INTERNAL;
  }
}

}  // extern "C"

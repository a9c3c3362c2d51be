// What a user types for a campaign, read and checked: one rule per setting,
// written once with its message, for both command lines and every binding.
// The checks of settings given as numbers (a plan here; a run's settings in
// optimiser.cpp) state the same rules in the same words.
#include "setting_rules.h"

#include <algorithm>
#include <cerrno>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "statuses.h"
#include "tolvex/suite.h"
#include "utf8.h"

namespace tolvex::settings {

using optimisers::Entry;

// Turns the text of a campaign's settings into checked numbers, and checks a plan already held as
// numbers, building most refusals from the same sentence functions. A parser first refuses NULL
// pointers, then does its work inside checked, which turns an exception into a status. Results are
// stored only once the whole text has been accepted, so a refused text leaves the caller's
// variables as they were. No state is kept between calls.
std::string repetitions_rule(const std::string &given) {
  return "the repetitions are a whole number from 1 to " + std::to_string(TOLVEX_MAX_REPETITIONS) + ", not " + given;
}

// `given` goes into the sentence as it is, so the caller prepares it: the parsers pass the user's
// text through quoted, the plan check passes a plain number.
std::string dimension_rule(const std::string &given) {
  return "a dimension is a whole number from 1 to " + std::to_string(TOLVEX_MAX_DIMENSION) + ", not " + given;
}

// The largest multiple shown is the same quotient that tolvex_parse_budget and tolvex_plan_check
// compare against; all three must change together.
std::string budget_rule(const std::string &given) {
  return "the budget is a whole number of evaluations from 1 to " + std::to_string(TOLVEX_MAX_BUDGET) +
         ", or a multiple of the dimension from 1xn to " + std::to_string(TOLVEX_MAX_BUDGET / TOLVEX_MAX_DIMENSION) +
         "xn (digits only: 1000000 or 5000xn, not 1e6), not " + given;
}

std::string shard_rule(const std::string &given) {
  return "a shard is i/k, the i-th of k shards: whole numbers with 0 <= i < k, not " + given;
}

std::string target_rule(const std::string &given) {
  return "the target is a finite error of 0 or more (0 for none), not " + given;
}

std::string name_rule(const std::string &given) {
  return "the algorithm's name is 1 to " + std::to_string(TOLVEX_MAX_ALGORITHM_NAME) +
         " bytes of UTF-8 text without control characters (a name is a label: no newline, tab or escape), not " +
         given;
}

// `list` adds the word "all" to the hint, which only the list parser handles as a word of its own.
std::string objective_rule(const std::string &given, bool list) {
  return "unknown objective " + given + (list ? " (F1..F19, an exported name, or all)" : " (F1..F19 or an exported name)");
}

std::string objective_number_rule(int number) {
  return "unknown objective number " + std::to_string(number) + " (1 to " + std::to_string(TOLVEX_OBJECTIVE_COUNT) +
         ")";
}

// k must be a valid index of the entry's parameters. A NaN fails both comparisons and is out of
// range; for an integer parameter 2.5 fails too, as its floor is 2.
bool in_range(const Entry &e, int k, double value) {
  const tolvex_parameter &p = e.parameter(k);
  return value >= p.lowest && value <= p.highest && (!p.integer || value == std::floor(value));
}

// The words "a whole number" appear for integer parameters only, so that a refused 2.5 makes sense
// even when it lies between the two bounds.
std::string parameter_range_rule(const Entry &e, int k, double given) {
  using optimisers::parameter_text;
  const tolvex_parameter &p = e.parameter(k);
  return std::string(e.info.record_name) + "'s " + p.name + " is " + (p.integer ? "a whole number " : "") + "from " +
         parameter_text(p, p.lowest) + " to " + parameter_text(p, p.highest) + ", not " + optimisers::shortest(given);
}

// The name is the user's own text, so it goes through printable before it reaches a message.
std::string no_such_parameter(const Entry &e, const std::string &name) {
  return std::string(e.info.cli_name) + " has no parameter '" + printable(name) + "' (its parameters: " +
         (e.info.parameter_count == 0 ? std::string("none") : optimisers::parameter_names(e)) + ")";
}

namespace {

// As given, quoted, any byte that is not text written as \xNN.
std::string quoted(const std::string &text) { return "'" + printable(text) + "'"; }

// Without the spaces and tabs around it.
std::string trimmed(const char *text) {
  const std::string s = text;
  const std::size_t begin = s.find_first_not_of(" \t");
  // Text that is all blanks ends here; past this point a last non-blank character exists, so the
  // length computed below is at least 1.
  if (begin == std::string::npos) return "";
  return s.substr(begin, s.find_last_not_of(" \t") - begin + 1);
}

// Digits only, at most `limit`; nothing else is a count.
bool parse_digits(const std::string &text, std::uint64_t limit, std::uint64_t *value) {
  // Without this, empty text would pass the loop untouched and count as 0.
  if (text.empty()) return false;
  std::uint64_t v = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
    // Tested before multiplying, so v never wraps, even with a limit of UINT64_MAX. With limit 100
    // and v 10, the digit 0 passes (100 / 10 is 10) and gives 100, while the digit 1 is refused
    // (99 / 10 is 9). The limit must be at least 9, or limit - digit could wrap.
    if (v > (limit - digit) / 10) return false;
    v = v * 10 + digit;
  }
  *value = v;
  return true;
}

// The items of a comma-separated list, each trimmed; TOLVEX_ERROR_BAD_ARGUMENT
// (with the message) when one is empty ("10,,30").
int list_items(const char *text, std::vector<std::string> *items, std::string *why) {
  const std::string s = text;
  std::size_t from = 0;
  while (true) {
    const std::size_t comma = s.find(',', from);
    // The last item has no comma after it and runs to the end of the text. After a trailing comma
    // `from` equals the length, which substr accepts and answers with an empty string.
    const std::string item = trimmed(s.substr(from, comma == std::string::npos ? std::string::npos : comma - from).c_str());
    // Empty text also ends here, as a list of one empty item, so a list that is accepted holds at
    // least one.
    if (item.empty()) {
      *why = quoted(s) + " has an empty item";
      return TOLVEX_ERROR_BAD_ARGUMENT;
    }
    items->push_back(item);
    if (comma == std::string::npos) return TOLVEX_OK;
    from = comma + 1;
  }
}

// Runs a check that may build messages of the user's text (of any size):
// a failed allocation is a status, never an exception out of the library.
template <typename Body>
int checked(char *error, size_t error_size, Body body) {
  // Emptied first because with_message fills only an empty buffer: a message from an earlier call
  // would otherwise be taken for the reason of this failure.
  put_message(error, error_size, "");
  return with_message(guarded(body), error, error_size);
}

// A list option: each item read by `take` (which appends its numbers, or
// gives why it refuses the item), then the numbers ascending, each once.
template <typename Take>
int parse_list(const char *text, int *out, int *count, char *error, size_t error_size, Take take) {
  // No capacity is passed, so `out` must have room for every distinct number `take` can choose: up
  // to TOLVEX_MAX_DIMENSION of them for dimensions.
  if (text == nullptr || out == nullptr || count == nullptr) return TOLVEX_ERROR_NULL_POINTER;
  return checked(error, error_size, [&] {
    std::vector<std::string> items;
    std::string why;
    if (list_items(text, &items, &why) != TOLVEX_OK) return refuse(error, error_size, why);
    std::vector<int> chosen;
    for (const std::string &item : items) {
      // An empty string means the item was accepted. One item may add several numbers, as "all"
      // does.
      why = take(item, &chosen);
      if (!why.empty()) return refuse(error, error_size, why);
    }
    // unique drops only neighbours that are equal, so the sort must come first: "30,10,30" becomes
    // 10, 30, 30 and then 10, 30, with a count of 2. The result has the strictly ascending order
    // that tolvex_plan_check demands.
    std::sort(chosen.begin(), chosen.end());
    chosen.erase(std::unique(chosen.begin(), chosen.end()), chosen.end());
    std::copy(chosen.begin(), chosen.end(), out);
    *count = static_cast<int>(chosen.size());
    return TOLVEX_OK;
  });
}

}  // namespace
}  // namespace tolvex::settings

extern "C" {

using namespace tolvex::settings;
using tolvex::refuse;

int tolvex_parse_seed(const char *text, uint64_t *seed, char *error, size_t error_size) {
  if (text == nullptr || seed == nullptr) return TOLVEX_ERROR_NULL_POINTER;
  return checked(error, error_size, [&] {
    std::uint64_t v = 0;
    // Digits only, so "-1" is refused here, where strtoull would wrap it to the largest value. 0
    // is a seed like any other.
    if (!parse_digits(trimmed(text), UINT64_MAX, &v)) {
      return refuse(error, error_size,
                    "the seed is a whole number from 0 to 18446744073709551615, not " + quoted(text));
    }
    *seed = v;
    return TOLVEX_OK;
  });
}

// On success exactly one of the two results is not 0: "3000" gives 3000 and 0, "5000xn" gives 0
// and 5000. The plan check refuses a plan with both set.
int tolvex_parse_budget(const char *text, int64_t *budget, int64_t *budget_per_dimension, char *error,
                        size_t error_size) {
  if (text == nullptr || budget == nullptr || budget_per_dimension == nullptr) return TOLVEX_ERROR_NULL_POINTER;
  return checked(error, error_size, [&] {
    // "5000xn": a multiple of the dimension, whose product with the largest
    // dimension stays a budget.
    const std::string given = trimmed(text);
    // At least one character must stand before the suffix; a bare "xn" is read as a plain count
    // and refused for its letters. Only the ends are trimmed, so "5000 xn" is refused as well.
    const bool per_dimension = given.size() > 2 && given.compare(given.size() - 2, 2, "xn") == 0;
    const std::uint64_t limit = static_cast<std::uint64_t>(TOLVEX_MAX_BUDGET) / (per_dimension ? TOLVEX_MAX_DIMENSION : 1);
    std::uint64_t v = 0;
    // 0 is refused because in a plan it marks the form of budget that is not in use.
    if (!parse_digits(per_dimension ? given.substr(0, given.size() - 2) : given, limit, &v) || v == 0) {
      return refuse(error, error_size, budget_rule(quoted(text)));
    }
    *budget = per_dimension ? 0 : static_cast<std::int64_t>(v);
    *budget_per_dimension = per_dimension ? static_cast<std::int64_t>(v) : 0;
    return TOLVEX_OK;
  });
}

int tolvex_parse_objective(const char *text, const tolvex_objective **objective, char *error, size_t error_size) {
  if (text == nullptr || objective == nullptr) return TOLVEX_ERROR_NULL_POINTER;
  return checked(error, error_size, [&] {
    // The text is passed on as typed, without trimming; which spellings match is up to
    // tolvex_find.
    const tolvex_objective *o = tolvex_find(text);
    if (o == nullptr) return refuse(error, error_size, objective_rule(quoted(text), false));
    *objective = o;
    return TOLVEX_OK;
  });
}

int tolvex_parse_objectives(const char *text, int *numbers, int *count, char *error, size_t error_size) {
  return parse_list(text, numbers, count, error, error_size, [](const std::string &item, std::vector<int> *chosen) {
    // "all" may stand beside other items: "all,F3" adds F3 a second time, and parse_list removes
    // the duplicate.
    if (item == "all") {
      for (int i = 1; i <= TOLVEX_OBJECTIVE_COUNT; ++i) chosen->push_back(i);
      return std::string();
    }
    const tolvex_objective *o = tolvex_find(item.c_str());
    if (o == nullptr) return objective_rule(quoted(item), true);
    chosen->push_back(o->number);
    return std::string();
  });
}

int tolvex_parse_dimensions(const char *text, int *dimensions, int *count, char *error, size_t error_size) {
  return parse_list(text, dimensions, count, error, error_size, [](const std::string &item, std::vector<int> *chosen) {
    std::uint64_t n = 0;
    // parse_digits sets only the upper bound, so "0" has to be refused here. The bound also keeps
    // the cast to int exact.
    if (!parse_digits(item, TOLVEX_MAX_DIMENSION, &n) || n < 1) return dimension_rule(quoted(item));
    chosen->push_back(static_cast<int>(n));
    return std::string();
  });
}

int tolvex_parse_repetitions(const char *text, int *repetitions, char *error, size_t error_size) {
  if (text == nullptr || repetitions == nullptr) return TOLVEX_ERROR_NULL_POINTER;
  return checked(error, error_size, [&] {
    std::uint64_t v = 0;
    if (!parse_digits(trimmed(text), TOLVEX_MAX_REPETITIONS, &v) || v < 1) {
      return refuse(error, error_size, repetitions_rule(quoted(text)));
    }
    *repetitions = static_cast<int>(v);
    return TOLVEX_OK;
  });
}

int tolvex_parse_shard(const char *text, int *shard, int *shards, char *error, size_t error_size) {
  if (text == nullptr || shard == nullptr || shards == nullptr) return TOLVEX_ERROR_NULL_POINTER;
  return checked(error, error_size, [&] {
    const std::string given = trimmed(text);
    const std::size_t slash = given.find('/');
    std::uint64_t i = 0, k = 0;
    // The INT_MAX limits keep both casts exact. Shards count from 0, so "0/4" to "3/4" pass and
    // "4/4" does not. A second slash or a blank beside the slash is not a digit, and is refused.
    if (slash == std::string::npos || !parse_digits(given.substr(0, slash), INT_MAX, &i) ||
        !parse_digits(given.substr(slash + 1), INT_MAX, &k) || k < 1 || i >= k) {
      return refuse(error, error_size, shard_rule(quoted(text)));
    }
    *shard = static_cast<int>(i);
    *shards = static_cast<int>(k);
    return TOLVEX_OK;
  });
}

int tolvex_parse_target(const char *text, double *target, char *error, size_t error_size) {
  if (text == nullptr || target == nullptr) return TOLVEX_ERROR_NULL_POINTER;
  return checked(error, error_size, [&] {
    const std::string given = trimmed(text);
    char *end = nullptr;
    // strtod sets errno on a range error but does not clear it on success, so an old ERANGE could
    // make a valid small target look like an underflow.
    errno = 0;
    const double v = std::strtod(given.c_str(), &end);
    // A sign is refused even on 0 ("-0" would be held as -0.0), and so is a
    // value too small for a double: "1e-400" would read as 0, which means no
    // target at all.
    const bool underflows = errno == ERANGE && v <= DBL_MIN;
    // The end pointer catches trailing text such as "1e-8x". strtod also reads "inf" and "nan":
    // infinity, or an overflow such as "1e999", exceeds DBL_MAX, and NaN fails the comparison.
    if (given.empty() || end != given.c_str() + given.size() || given[0] == '-' || !(v >= 0 && v <= DBL_MAX)) {
      return refuse(error, error_size, target_rule(quoted(text)));
    }
    // Comes after the check of the form, so this longer explanation is given only for text that is
    // a well-formed number.
    if (underflows) {
      return refuse(error, error_size,
                    target_rule(quoted(text)) +
                        ", which is below the smallest normal double and would read as 0 (no target)");
    }
    *target = v;
    return TOLVEX_OK;
  });
}

int tolvex_parse_parameter(const tolvex_optimiser *optimiser, const char *name, const char *text, int *index,
                           double *value, char *error, size_t error_size) {
  if (optimiser == nullptr || name == nullptr || text == nullptr || index == nullptr || value == nullptr) {
    return TOLVEX_ERROR_NULL_POINTER;
  }
  return checked(error, error_size, [&] {
    // The entry found by the optimiser's id supplies the ranges, defaults and names used in the
    // checks and messages below.
    const tolvex::optimisers::Entry *e = tolvex::optimisers::entry_of(optimiser->id);
    if (e == nullptr) return refuse(error, error_size, "unknown optimiser " + std::to_string(optimiser->id));
    const int k = tolvex_find_parameter(optimiser, name);
    if (k < 0) return refuse(error, error_size, no_such_parameter(*e, name));
    const std::string given = trimmed(text);
    char *end = nullptr;
    const double v = std::strtod(given.c_str(), &end);
    if (given.empty() || end != given.c_str() + given.size()) {
      return refuse(error, error_size, "a number, not " + quoted(text));
    }
    // A setting of 0 stands for the default, so an explicit 0 would silently
    // run with the default: it is refused instead.
    if (v == 0) {
      return refuse(error, error_size,
                    std::string("must not be 0 (0 stands for the default, ") + e->parameter(k).default_text + ")");
    }
    // "nan" gets this far, since strtod reads it and it does not equal 0; in_range then refuses
    // it. A tiny value that strtod rounds to 0 was already refused above as a 0.
    if (!in_range(*e, k, v)) return refuse(error, error_size, parameter_range_rule(*e, k, v));
    *index = k;
    *value = v;
    return TOLVEX_OK;
  });
}

int tolvex_check_algorithm_name(const char *name, char *error, size_t error_size) {
  if (name == nullptr) return TOLVEX_ERROR_NULL_POINTER;
  return checked(error, error_size, [&] {
    const std::size_t length = std::strlen(name);
    const std::string_view text(name, length);
    // The length is in bytes, not characters: a letter that takes two bytes in UTF-8 counts twice
    // towards the limit.
    if (length == 0 || length > TOLVEX_MAX_ALGORITHM_NAME || !tolvex::valid_utf8(text) || tolvex::has_control(text)) {
      return refuse(error, error_size, name_rule(quoted(name)));
    }
    return TOLVEX_OK;
  });
}

int tolvex_plan_check(const tolvex_plan *plan, char *error, size_t error_size) {
  if (plan == nullptr) return TOLVEX_ERROR_NULL_POINTER;
  const tolvex_plan &p = *plan;
  // The count and the pointer are checked before the loop reads an element; the dimensions below
  // are handled the same way.
  if (p.objective_count < 1 || p.objectives == nullptr) {
    return refuse(error, error_size, "a campaign has at least one objective");
  }
  for (int i = 0; i < p.objective_count; ++i) {
    if (p.objectives[i] < 1 || p.objectives[i] > TOLVEX_OBJECTIVE_COUNT) {
      return refuse(error, error_size, objective_number_rule(p.objectives[i]));
    }
    // Comparing with the previous entry alone is enough: if each is greater than the one before,
    // the list is sorted and has no duplicates. 3, 5, 5 fails at its third entry.
    if (i > 0 && p.objectives[i] <= p.objectives[i - 1]) {
      return refuse(error, error_size, "a campaign's objectives are listed ascending, each once");
    }
  }
  if (p.dimension_count < 1 || p.dimensions == nullptr) {
    return refuse(error, error_size, "a campaign has at least one dimension");
  }
  for (int i = 0; i < p.dimension_count; ++i) {
    if (p.dimensions[i] < 1 || p.dimensions[i] > TOLVEX_MAX_DIMENSION) {
      return refuse(error, error_size, dimension_rule(std::to_string(p.dimensions[i])));
    }
    if (i > 0 && p.dimensions[i] <= p.dimensions[i - 1]) {
      return refuse(error, error_size, "a campaign's dimensions are listed ascending, each once");
    }
  }
  if (p.repetitions < 1 || p.repetitions > TOLVEX_MAX_REPETITIONS) {
    return refuse(error, error_size, repetitions_rule(std::to_string(p.repetitions)));
  }
  // Checked before the ranges, so a plan with both fields set gets this message even if one of
  // them is also out of range. Both at 0 passes.
  if (p.budget != 0 && p.budget_per_dimension != 0) {
    return refuse(error, error_size, "a campaign has one budget, a number of evaluations or a multiple of n, not both");
  }
  // Unlike in the parser, 0 is accepted here, since it means that this form of the budget is not
  // given.
  if (p.budget < 0 || p.budget > TOLVEX_MAX_BUDGET) return refuse(error, error_size, budget_rule(std::to_string(p.budget)));
  // Dividing the limit, instead of multiplying the field by n, avoids an overflow in the check,
  // and keeps the product within TOLVEX_MAX_BUDGET for any dimension accepted above.
  if (p.budget_per_dimension < 0 || p.budget_per_dimension > TOLVEX_MAX_BUDGET / TOLVEX_MAX_DIMENSION) {
    return refuse(error, error_size, budget_rule(std::to_string(p.budget_per_dimension) + "xn"));
  }
  return TOLVEX_OK;
}

}  // extern "C"

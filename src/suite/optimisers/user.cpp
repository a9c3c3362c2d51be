// The user's own optimiser: an entry without a run function or built-in
// parameters. Its runs come from logged problems (tolvex_problem_open), whose
// records the writers and merge take like any other; the algorithm's name in
// the data is the one the user gives, and its parameters, if any, are the
// user's own "name=value" text, recorded as given and never interpreted.
#include <algorithm>
#include <cstring>

#include "../../common/utf8.h"
#include "../optimiser_table.h"
#include "../statuses.h"

namespace tolvex::optimisers {
namespace {

// Turns a user's "name=value" items into one canonical text, sorted by name and joined with
// commas, and checks that a text given back is in that form. user_parameters_text validates, sorts
// and joins; user_parameter_items splits at the commas. check_user_parameters chains the two and
// compares the result with its input, so one set of parameters has just one accepted spelling. The
// C entry point copies the joined text into a caller's buffer.
constexpr std::size_t kMaxName = 64, kMaxValue = 200;
// A full-length item counts 64 + 1 + 200 bytes and a comma, 266 in all, so even the longest
// accepted list fits with its terminator.
static_assert(TOLVEX_USER_PARAMETERS_SIZE == TOLVEX_MAX_USER_PARAMETERS * (kMaxName + 1 + kMaxValue + 1) + 1,
              "the largest text of user parameters, its end included");

// The ranges are spelled out, so the locale plays no part and bytes outside ASCII are refused.
// Neither "=" nor "," can occur in a name.
bool name_character(char c, bool first) {
  const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
  return letter || (!first && ((c >= '0' && c <= '9') || c == '_' || c == '.' || c == '-'));
}

// Why an item "name=value" cannot be recorded, or "".
std::string item_fault(const std::string &item) {
  // The first "=" ends the name, so a value may hold more of them: "a=b=c" is the name "a" with
  // the value "b=c".
  const std::size_t equals = item.find('=');
  if (equals == std::string::npos) return "is not name=value";
  const std::string name = item.substr(0, equals), value = item.substr(equals + 1);
  if (name.empty() || name.size() > kMaxName) return "has a name of " + std::to_string(name.size()) + " bytes (1 to 64)";
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (!name_character(name[i], i == 0)) return "has a name that is not a letter followed by letters, digits and _.-";
  }
  if (value.empty() || value.size() > kMaxValue) {
    return "has a value of " + std::to_string(value.size()) + " bytes (1 to 200)";
  }
  if (!valid_utf8(value) || printable(value) != value) return "has a value that is not UTF-8 text without control characters";
  // Commas have no escape: user_parameter_items would cut such a value in two.
  if (value.find(',') != std::string::npos) return "has a \",\" in its value (which separates the parameters)";
  return "";
}

std::string info(const tolvex_run_settings &s) {
  std::string out = "the user's own optimiser, through a tolvex logged problem";
  // Only when given, so that campaigns without parameters keep their bytes.
  if (s.user_parameters != nullptr && s.user_parameters[0] != '\0') out += "; parameters: " + std::string(s.user_parameters);
  return out;
}

}  // namespace

// Takes the items by value because it sorts them. *text is cleared only once every item has
// passed, and may hold a partial list when a duplicate is refused.
int user_parameters_text(std::vector<std::string> items, std::string *text, std::string *why) {
  if (items.size() > TOLVEX_MAX_USER_PARAMETERS) {
    *why = std::to_string(items.size()) + " parameters given: at most " + std::to_string(TOLVEX_MAX_USER_PARAMETERS);
    return TOLVEX_ERROR_BAD_ARGUMENT;
  }
  for (const std::string &item : items) {
    const std::string fault = item_fault(item);
    if (!fault.empty()) {
      *why = "the parameter \"" + printable(item) + "\" " + fault;
      return TOLVEX_ERROR_BAD_ARGUMENT;
    }
  }
  const auto name = [](const std::string &item) { return item.substr(0, item.find('=')); };
  // Compares names, not whole items: "a=1" goes before "a-b=1", although "-" sorts before "=" as a
  // byte. Equal names end up adjacent, which the duplicate test below relies on.
  std::sort(items.begin(), items.end(), [&](const std::string &a, const std::string &b) { return name(a) < name(b); });
  text->clear();
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0 && name(items[i]) == name(items[i - 1])) {
      *why = "the parameter " + name(items[i]) + " is given twice";
      return TOLVEX_ERROR_BAD_ARGUMENT;
    }
    *text += (i == 0 ? "" : ",") + items[i];
  }
  return TOLVEX_OK;
}

// Null or empty text gives no items. Empty pieces are kept, so "a=1,,b=2" yields an empty middle
// item that item_fault then refuses.
std::vector<std::string> user_parameter_items(const char *text) {
  std::vector<std::string> items;
  if (text == nullptr || *text == '\0') return items;
  for (const char *begin = text;;) {
    const char *end = std::strchr(begin, ',');
    items.emplace_back(begin, end == nullptr ? begin + std::strlen(begin) : end);
    if (end == nullptr) break;
    begin = end + 1;
  }
  return items;
}

int check_user_parameters(const char *text, std::string *why) {
  std::string canonical;
  if (user_parameters_text(user_parameter_items(text), &canonical, why) != TOLVEX_OK) return TOLVEX_ERROR_BAD_ARGUMENT;
  // "b=1,a=2" is rebuilt as "a=2,b=1" and so refused. Null passes as no parameters.
  if (text != nullptr && canonical != text) {
    *why = "the parameters \"" + printable(text) + "\" are not sorted by name (tolvex_user_parameters writes them)";
    return TOLVEX_ERROR_BAD_ARGUMENT;
  }
  return TOLVEX_OK;
}

const Entry kUser = {described(TOLVEX_OPTIMISER_USER, "user", "user", "your own optimiser, run through a logged problem",
                                false),
                      /*method=*/"your optimiser", /*fallback_of=*/nullptr, /*ioh_info=*/info, /*run=*/nullptr};

}  // namespace tolvex::optimisers

extern "C" int tolvex_user_parameters(const char *const *items, int count, char *text, size_t size, char *error,
                                      size_t error_size) {
  using tolvex::refuse;
  try {
    if (count < 0 || (count > 0 && items == nullptr) || text == nullptr) return TOLVEX_ERROR_NULL_POINTER;
    std::vector<std::string> given;
    for (int i = 0; i < count; ++i) {
      if (items[i] == nullptr) return TOLVEX_ERROR_NULL_POINTER;
      given.emplace_back(items[i]);
    }
    std::string joined, why;
    if (tolvex::optimisers::user_parameters_text(given, &joined, &why) != TOLVEX_OK) return refuse(error, error_size, why);
    // The terminator counts: "a=1,b=2" needs 8 bytes. The buffer is written only after this test,
    // so a refusal leaves it unchanged.
    if (joined.size() + 1 > size) {
      return refuse(error, error_size, "the parameters' text needs " + std::to_string(joined.size() + 1) + " bytes");
    }
    std::memcpy(text, joined.c_str(), joined.size() + 1);
    return TOLVEX_OK;
  } catch (...) {
    return TOLVEX_ERROR_INTERNAL;
  }
}

// The text helpers every subcommand shares.
#include <charconv>
#include <cstdlib>
#include <iostream>

#include "commands.h"

namespace tolvex_cli {

const tolvex_objective *objective_or_complain(const std::string &label_or_name) {
  const tolvex_objective *o = tolvex_find(label_or_name.c_str());
  if (o == nullptr) {
    std::cerr << "tolvex: unknown objective '" << label_or_name << "' (use F1..F19 or an exported name; see tolvex list)\n";
  }
  return o;
}

namespace {

bool is_separator(char c) { return c == ' ' || c == '\t' || c == ',' || c == '\r'; }

// One number: decimal through from_chars (correctly rounded, like strtod),
// anything else (hexadecimal, a leading '+', overflow and underflow) through
// strtod.
bool parse_number(std::string_view token, double *v) {
  const char *first = token.data(), *last = token.data() + token.size();
  auto [ptr, ec] = std::from_chars(first, last, *v);
  if (ec == std::errc() && ptr == last) return true;
  const std::string copy(token);
  char *stop = nullptr;
  *v = std::strtod(copy.c_str(), &stop);  // hexadecimal, inf, nan, overflow to +-inf
  return stop == copy.c_str() + copy.size();
}

}  // namespace

bool parse_numbers(std::string_view text, std::vector<double> *out, std::size_t *column, std::string *what) {
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && is_separator(text[i])) ++i;
    if (i >= text.size()) break;
    std::size_t end = i;
    while (end < text.size() && !is_separator(text[end])) ++end;
    const std::string_view token = text.substr(i, end - i);
    double v = 0;
    if (!parse_number(token, &v)) {
      *column = i + 1;
      *what = "'" + std::string(token) + "' is not a number";
      return false;
    }
    out->push_back(v);
    i = end;
  }
  return true;
}

}  // namespace tolvex_cli

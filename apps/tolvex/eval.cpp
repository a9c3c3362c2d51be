// tolvex eval: points from a file or stdin, one value per line.
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "commands.h"

namespace tolvex_cli {

namespace {

// Points are read and evaluated in blocks, so a file of any length streams.
constexpr std::size_t kBlockPoints = 1 << 14;

bool is_separator(char c) { return c == ' ' || c == '\t' || c == ',' || c == '\r'; }

struct ParseError {
  std::size_t line, column;
  std::string what;
};

// Appends the numbers of one line; returns false (with *error set) when a
// token is not a number.
bool parse_line(const std::string &text, std::size_t line, std::vector<double> &out, std::size_t *count,
                ParseError *error) {
  *count = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && is_separator(text[i])) ++i;
    if (i >= text.size()) break;
    std::size_t end = i;
    while (end < text.size() && !is_separator(text[end])) ++end;
    std::string token = text.substr(i, end - i);
    char *stop = nullptr;
    errno = 0;
    double v = std::strtod(token.c_str(), &stop);  // decimal, hexadecimal, inf, nan
    if (stop != token.c_str() + token.size() || token.empty()) {
      *error = {line, i + 1, "'" + token + "' is not a number"};
      return false;
    }
    out.push_back(v);
    ++*count;
    i = end;
  }
  return true;
}

std::string format(double v, bool hex) {
  if (!hex) return shortest(v);
  char text[48];
  std::snprintf(text, sizeof text, "%a", v);
  return text;
}

std::string format(long double v, bool hex) {
  if (!hex) return shortest(v);
  char text[64];
  std::snprintf(text, sizeof text, "%La", v);
  return text;
}

}  // namespace

int eval(const EvalOptions &options) {
  const tolvex_objective *objective = objective_or_complain(options.objective);
  if (objective == nullptr) return kExitInput;
  std::ifstream file;
  if (options.input != "-") {
    file.open(options.input);
    if (!file) {
      std::cerr << "tolvex eval: cannot read " << options.input << "\n";
      return kExitIo;
    }
  }
  std::istream &in = options.input == "-" ? std::cin : file;

  int n = -1;
  std::vector<double> points;
  std::vector<double> values;
  std::vector<long double> extended_values;
  std::string text;
  std::string out;
  std::size_t line = 0, pending = 0;

  auto flush = [&]() -> bool {
    if (pending == 0) return true;
    int status;
    out.clear();
    if (options.extended) {
      extended_values.resize(pending);
      status = tolvex_batch_extended(reinterpret_cast<const void *>(objective->extended), n,
                                     static_cast<std::int64_t>(pending), points.data(), extended_values.data(),
                                     options.threads);
      for (long double v : extended_values) out += format(v, options.hex) + '\n';
    } else {
      values.resize(pending);
      status = tolvex_batch_double(reinterpret_cast<const void *>(objective->extended), n,
                                   static_cast<std::int64_t>(pending), points.data(), values.data(), options.threads);
      for (double v : values) out += format(v, options.hex) + '\n';
    }
    if (status != TOLVEX_OK) {
      std::cerr << "tolvex eval: " << tolvex_status_message(status) << "\n";
      return false;
    }
    std::cout << out;
    points.clear();
    pending = 0;
    return true;
  };

  while (std::getline(in, text)) {
    ++line;
    std::size_t count = 0;
    ParseError error;
    const std::size_t before = points.size();
    if (!parse_line(text, line, points, &count, &error)) {
      flush();
      std::cout.flush();
      std::cerr << "tolvex eval: line " << error.line << ", column " << error.column << ": " << error.what << "\n";
      return kExitInput;
    }
    if (count == 0) continue;  // blank lines are skipped
    if (n < 0) {
      n = static_cast<int>(count);
      if (n < objective->min_dimension || n > objective->max_dimension) {
        std::cerr << "tolvex eval: line " << line << ", column 1: " << objective->label << " takes "
                  << objective->min_dimension << " to " << objective->max_dimension << " components, not " << count
                  << "\n";
        return kExitInput;
      }
    } else if (count != static_cast<std::size_t>(n)) {
      points.resize(before);
      flush();
      std::cout.flush();
      std::cerr << "tolvex eval: line " << line << ", column 1: " << count << " components where the first point has " << n
                << "\n";
      return kExitInput;
    }
    if (++pending == kBlockPoints && !flush()) return kExitInput;
  }
  if (!flush()) return kExitInput;
  return kExitOk;
}

}  // namespace tolvex_cli

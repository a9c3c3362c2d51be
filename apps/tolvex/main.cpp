// tolvex: the command-line tool. Subcommands list, eval, optimum, run, merge;
// `tolvex SUBCOMMAND --help` describes each.
#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "commands.h"
#include "tolvex/version.h"

namespace tolvex_cli {

namespace {

// The reason of the first write to standard output that failed: a failed
// write empties the buffer, so the later flush can succeed and say nothing.
int stdout_errno = 0;

// A failed write is only noted here: nothing is thrown or returned, so the caller carries on and
// finish_output turns the failure into the exit code. A later failure does not overwrite the first
// reason.
void print(const std::string &text) {
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() && stdout_errno == 0) stdout_errno = errno;
}

// Standard output is flushed and closed here, and a failure to write it (a
// full disk, a closed pipe) is an error, never a silent success.
int finish_output(int code) {
  errno = 0;
  std::cout.flush();  // through stdout: the error, if any, shows in errno and ferror
  const bool stream_ok = static_cast<bool>(std::cout);
  const bool flushed = std::fflush(stdout) == 0 && !std::ferror(stdout);
  const int flush_errno = errno;
  const bool closed = std::fclose(stdout) == 0;
  if (!stream_ok || !flushed || !closed) {
    // (A command that failed has said why; its failed output is part of that.)
    if (code != kExitOk) return code;
    const int e = stdout_errno != 0 ? stdout_errno : flush_errno != 0 ? flush_errno : errno;
    std::cerr << "tolvex: cannot write standard output" << (e != 0 ? std::string(": ") + std::strerror(e) : "") << "\n";
    return kExitIo;
  }
  return code;
}

// A number from lo to hi; the message states the range in plain numbers.
std::string plain(double v) {
  // A value is whole if it survives the trip through long long: 4096 comes back equal and prints
  // as "4096", while 0.1 becomes 0, differs, and goes to shortest. The bounds must fit in a long
  // long for the cast to be defined; those passed in this program run from 0 to 86400.
  if (v == static_cast<double>(static_cast<long long>(v))) return std::to_string(static_cast<long long>(v));
  return shortest(v);
}

// Builds the check that CLI11 runs on an option's text: an empty result accepts it, any other
// string is the error shown. The bounds and the range text are captured by value because the
// validator is used during the parse, after this function has returned.
CLI::Validator within(double lo, double hi) {
  const std::string range = plain(lo) + " to " + plain(hi);
  return CLI::Validator(
      [lo, hi, range](std::string &text) -> std::string {
        char *end = nullptr;
        const double v = std::strtod(text.c_str(), &end);
        // strtod stops at the first character it cannot use, so "4x" leaves end short of the end
        // of the text and is refused. Empty text needs its own test, since there end already
        // equals the end.
        if (text.empty() || end != text.c_str() + text.size()) return "'" + text + "' is not a number";
        // Written as a negated "inside the range" so that NaN, which strtod accepts as "nan", is
        // refused too: each comparison with it is false.
        if (!(v >= lo && v <= hi)) return "must be from " + range + ", not " + text;
        return "";
      },
      "in " + range);
}

// Which math functions the objectives use, and what that guarantees.
std::string math_description() {
  // Compared as std::string, because == on two C strings would compare their addresses.
  if (std::string(tolvex_math()) == "correct") {
    return "math: correct (cos, sin, exp and powers correctly rounded: the same bits on every machine)";
  }
  return "math: platform (the system libm: results as this C library and CPU give them)";
}

// CSV rows are printed as the loop goes; JSON objects and table rows are collected and printed
// after it, the table because its column widths depend on every row. The format must be one of the
// three names, which the option's check ensures: any other would be collected as a table and then
// never printed.
int list(const std::string &format) {
  if (format == "csv") {
    std::printf("label,name,min_dimension,max_dimension,shift_vector,component_shift_vector,bias,"
                "optimum_lower,optimum_upper,domain_lower,domain_upper,description\n");
  }
  nlohmann::ordered_json objectives = nlohmann::ordered_json::array();
  std::vector<std::vector<std::string>> table = {
      {"label", "name", "dims", "shift vector", "bias", "optimum region", "search domain", "description"}};
  for (int i = 0; i < TOLVEX_OBJECTIVE_COUNT; ++i) {
    const tolvex_objective &o = *tolvex_objective_at(i);
    const char *shift = o.shift_name != nullptr ? o.shift_name : "";
    const char *component = o.component_shift_name != nullptr ? o.component_shift_name : "";
    if (format == "csv") {
      // Only the description is quoted, so that a comma inside it does not start a new column. A
      // missing shift name gives an empty field.
      std::printf("%s,%s,%d,%d,%s,%s,%s,%s,%s,%s,%s,\"%s\"\n", o.label, o.name, o.min_dimension, o.max_dimension, shift,
                  component, shortest(o.bias).c_str(), shortest(o.optimum_lower).c_str(),
                  shortest(o.optimum_upper).c_str(), shortest(o.domain_lower).c_str(),
                  shortest(o.domain_upper).c_str(), o.description);
    } else if (format == "json") {
      // A missing name becomes a JSON null here, where the CSV has an empty field.
      auto text_or_null = [](const char *t) { return t != nullptr ? nlohmann::ordered_json(t) : nlohmann::ordered_json(); };
      nlohmann::ordered_json j;
      j["label"] = o.label;
      j["name"] = o.name;
      j["min_dimension"] = o.min_dimension;
      j["max_dimension"] = o.max_dimension;
      j["shift_vector"] = text_or_null(o.shift_name);
      j["component_shift_vector"] = text_or_null(o.component_shift_name);
      j["bias"] = o.bias;
      j["optimum_region"] = {o.optimum_lower, o.optimum_upper};
      j["search_domain"] = {o.domain_lower, o.domain_upper};
      j["description"] = o.description;
      objectives.push_back(j);
    } else {
      std::string dims = std::to_string(o.min_dimension) + ".." + std::to_string(o.max_dimension);
      // An objective without a shift vector of its own shows the component's instead, marked
      // "via".
      std::string shown = o.shift_name != nullptr ? shift : (std::string("via ") + component);
      std::string region = "[" + shortest(o.optimum_lower) + ", " + shortest(o.optimum_upper) + "]";
      std::string domain = "[" + shortest(o.domain_lower) + ", " + shortest(o.domain_upper) + "]";
      table.push_back({o.label, o.name, dims, shown, shortest(o.bias), region, domain, o.description});
    }
  }
  if (format == "json") print(objectives.dump(2) + "\n");
  if (format == "table") {
    // Every column as wide as its widest cell; bias right-aligned.
    std::vector<std::size_t> width(table[0].size(), 0);
    for (const auto &row : table) {
      // Row 0 is the header, so a column is never narrower than its title, and the padding
      // computed below cannot go below zero.
      for (std::size_t c = 0; c < row.size(); ++c) width[c] = std::max(width[c], row[c].size());
    }
    for (const auto &row : table) {
      std::string line;
      for (std::size_t c = 0; c < row.size(); ++c) {
        const std::string pad(width[c] - row[c].size(), ' ');
        // The last column gets no padding, so lines do not end in spaces.
        if (c + 1 == row.size()) line += row[c];
        else line += (c == 4 ? pad + row[c] : row[c] + pad) + "  ";
      }
      std::printf("%s\n", line.c_str());
    }
  }
  // Left out of CSV and JSON, where an extra line would break a program reading the output.
  if (format == "table") std::printf("\n%s\n", math_description().c_str());
  return kExitOk;
}

// Prints nothing on standard output until both library calls have succeeded, so a script never
// reads a value without its location.
int optimum(const std::string &name, int n, bool hex) {
  const tolvex_objective *o = objective_or_complain(name);
  if (o == nullptr) return kExitInput;
  // The --dim option has no range check, so n may be negative here. Cast directly, -1 would become
  // an enormous size; instead the vector is empty and the library's status reports the bad
  // dimension.
  std::vector<double> x(static_cast<std::size_t>(n > 0 ? n : 0));
  int status = tolvex_optimum(o, n, x.data());
  long double value = 0;
  if (status == TOLVEX_OK) status = tolvex_optimum_value(o, n, &value);
  if (status != TOLVEX_OK) {
    std::cerr << "tolvex optimum: " << o->label << " n=" << n << ": " << tolvex_status_message(status) << "\n";
    return kExitInput;
  }
  char text[64];
  if (hex) std::snprintf(text, sizeof text, "%La", value);
  // The string returned by shortest is a temporary that lives until the printf call ends, so its
  // c_str() is valid here but must not be kept in a variable.
  std::printf("%s\n", hex ? text : shortest(value).c_str());
  std::string line;
  for (std::size_t i = 0; i < x.size(); ++i) {
    if (hex) std::snprintf(text, sizeof text, "%a", x[i]);
    line += (i == 0 ? "" : " ") + (hex ? std::string(text) : shortest(x[i]));
  }
  std::printf("%s\n", line.c_str());
  return kExitOk;
}

// --NAME for every output format of the library's table, into *paths by
// the format's name.
std::vector<CLI::Option *> add_output_options(CLI::App *command, std::map<std::string, std::string> *paths) {
  std::vector<CLI::Option *> options;
  // The table ends with a null entry, which ends the loop.
  for (int i = 0; const tolvex_output_format *format = tolvex_output_format_at(i); ++i) {
    const std::string name = format->name;
    std::string help = std::string("write ") + format->description + " here";
    if (format->to_stdout) help += " (- for standard output)";
    // The name is copied into the callback, which runs during the parse, after this loop is over.
    // The map is held by pointer and must outlive the parse. A format that is not asked for gets
    // no key at all.
    options.push_back(command->add_option_function<std::string>(
        "--" + name, [paths, name](const std::string &path) { (*paths)[name] = path; }, help));
  }
  return options;
}

// A parameter's bound as the help shows it: a whole number in decimal.
std::string number_text(const tolvex_parameter &p, double v) {
  return p.integer ? std::to_string(static_cast<long long>(v)) : shortest(v);
}

// --NAME for every parameter name of the optimiser table, into *given as
// typed; the help lists each optimiser that has it, with range and default.
std::vector<CLI::Option *> add_parameter_options(CLI::App *command, std::map<std::string, std::string> *given) {
  std::map<std::string, std::string> help;  // name -> help, in the table's order of first appearance
  // The map sorts by name, so the table's order has to be kept separately.
  std::vector<std::string> order;
  for (int i = 0; const tolvex_optimiser *o = tolvex_optimiser_at(i); ++i) {
    for (int k = 0; k < o->parameter_count; ++k) {
      const tolvex_parameter &p = o->parameters[k];
      // Must come before the next line, whose operator[] creates the entry: the other way round,
      // count would never be 0 and no option would be added.
      if (help.count(p.name) == 0) order.push_back(p.name);
      std::string &text = help[p.name];
      text += std::string(text.empty() ? "" : "; ") + o->cli_name + ": " + p.help + ", " +
              (p.integer ? "a whole number " : "") + "from " + number_text(p, p.lowest) + " to " + number_text(p, p.highest) +
              " (default " + p.default_text + ")";
    }
  }
  std::vector<CLI::Option *> options;
  // One option per name, however many optimisers share it, because CLI11 refuses to add the same
  // option twice.
  for (const std::string &name : order) {
    options.push_back(command->add_option_function<std::string>(
        "--" + name, [given, name](const std::string &value) { (*given)[name] = value; }, help[name]));
  }
  return options;
}

}  // namespace
}  // namespace tolvex_cli

// Binds every option to a local variable, parses, runs the chosen subcommand and checks standard
// output last. CLI11 holds references to these variables and fills them during the parse, so they
// must stay in scope until then.
int main(int argc, char **argv) {
  using namespace tolvex_cli;
  CLI::App app{"tolvex: bit-exact benchmark objectives F1-F19, and an experiment driver.\n"
               "Exit codes: 0 success, 1 file error (or another failure), 2 invalid arguments or input, 3 runs of an\n"
               "--external program failed, 130 interrupted (Ctrl-C), 143 terminated (SIGTERM)."};
  app.set_version_flag("--version", std::string("tolvex ") + tolvex_version() + "\n" + math_description() +
                                        "\nplatform: " + tolvex_platform());
  // Exactly one subcommand, so just one of the tests after the parse holds.
  app.require_subcommand(1);

  std::string format = "table";
  CLI::App *list_cmd = app.add_subcommand("list", "The objectives and their metadata");
  list_cmd->add_option("--format", format, "table, csv or json")->check(CLI::IsMember({"table", "csv", "json"}));

  EvalOptions eval_options;
  CLI::App *eval_cmd = app.add_subcommand(
      "eval", "Evaluate points, one per line (numbers separated by spaces, tabs or commas; decimal or hex)");
  eval_cmd->add_option("objective", eval_options.objective, "F1..F19 or an exported name")->required();
  eval_cmd->add_option("input", eval_options.input, "file of points, or - for standard input")->capture_default_str();
  eval_cmd->add_flag("--hex", eval_options.hex, "print hexadecimal floats");
  eval_cmd->add_flag("--extended", eval_options.extended, "print the long double result");
  eval_cmd->add_option("--threads", eval_options.threads, "threads for the batch, 0 = all")->check(within(0, 4096));

  std::string optimum_name;
  int optimum_dim = 0;
  bool optimum_hex = false;
  CLI::App *optimum_cmd = app.add_subcommand("optimum", "The optimum's value (first line) and location (second line)");
  optimum_cmd->add_option("objective", optimum_name, "F1..F19 or an exported name")->required();
  optimum_cmd->add_option("--dim", optimum_dim, "dimension")->required();
  optimum_cmd->add_flag("--hex", optimum_hex, "print hexadecimal floats");

  RunOptions run_options;
  CLI::App *run_cmd = app.add_subcommand("run", "Run an optimiser over objectives x dimensions x repetitions");
  // (Lists are split by tolvex run itself, so that an empty item is refused.)
  run_cmd->add_option("--objectives", run_options.objectives, "labels or names, or all (F1,F4 or \"F1, F4\")")
      ->capture_default_str();
  run_cmd->add_option("--dims", run_options.dimensions, "dimensions (10,30 or \"10, 30\")")->capture_default_str();
  // Kept as typed, with no check attached, like the budget and the seed: a bad value passes the
  // parser and reaches run as text.
  run_cmd->add_option("--reps", run_options.repetitions, "repetitions per objective and dimension")
      ->capture_default_str();
  // The default depends on n, so it is stated in the help, and the variable stays empty when the
  // option is not given.
  run_cmd->add_option("--budget", run_options.budget, "evaluations per run, 1 to 10^15 (default 10000 x n)");
  // The choices are the optimiser table's.
  std::vector<std::string> optimisers;
  std::string optimiser_help;
  for (int i = 0; const tolvex_optimiser *o = tolvex_optimiser_at(i); ++i) {
    if (!o->runnable) continue;  // the user's own: --external
    // The separator depends on the list still being empty for the first optimiser, so the name is
    // added only afterwards.
    optimiser_help += std::string(optimisers.empty() ? "" : "; ") + o->cli_name + ": " + o->description;
    optimisers.emplace_back(o->cli_name);
  }
  // The option is kept because --external below excludes it.
  CLI::Option *optimiser_option = run_cmd->add_option("--optimiser", run_options.optimiser, optimiser_help)
      ->check(CLI::IsMember(optimisers))->capture_default_str();
  run_cmd->add_option("--seed", run_options.seed, "master seed")->capture_default_str();
  run_cmd->add_option("--threads", run_options.threads, "parallel runs, 0 = all cores")->check(within(0, 4096));
  // One option per output format, from the library's table.
  std::vector<CLI::Option *> output_options = add_output_options(run_cmd, &run_options.outputs);
  run_cmd->add_flag("--resume", run_options.resume,
                    "keep the runs already in the --records file (of the same campaign) and run only the rest");
  run_cmd->add_option("--shard", run_options.shard, "run part i of k (i/k, 0 <= i < k)");
  // One option per parameter name of the optimiser table (DE's --population,
  // --F, --CR, ...); tolvex run checks it against the chosen optimiser.
  std::vector<CLI::Option *> parameter_options = add_parameter_options(run_cmd, &run_options.parameters);
  run_cmd->add_option("--target", run_options.target,
                      "end each run once its best error is at or below this error (default 0: no target)");
  // The exclusion counts only options actually typed, so the default "de" does not clash with
  // --external.
  run_cmd->add_option("--external", run_options.external,
                      "run your own optimiser program (a command line) once per run, over tolvex's line protocol "
                      "(needs --name)")
      ->excludes(optimiser_option);
  // A vector option would otherwise take the words after it as further values. Here each
  // --parameter takes one, and repeats add up: "--parameter a=1 --parameter b=2" gives two
  // entries.
  run_cmd->add_option("--parameter", run_options.user_parameters,
                      "NAME=VALUE: a parameter of your --external program, recorded with its runs and given to it "
                      "in TOLVEX_PARAMETERS (repeat for each)")
      ->take_all()->allow_extra_args(false)->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  // run_external works in whole milliseconds, so the lower bound of 0.1 s becomes 100 ms and the
  // timeout cannot be cut down to 0.
  run_cmd->add_option("--external-timeout", run_options.external_timeout,
                      "seconds the program may go without a request, or take to exit once told (default 60)")
      ->check(within(0.1, 86400));
  // The variable is a std::optional, so a name that was not given stays distinct from an empty
  // one.
  run_cmd->add_option("--name", run_options.name,
                      "the algorithm's name in the records, log and IOH files (default: the optimiser and every "
                      "parameter that differs from its default, e.g. DE(F=0.8))");

  MergeOptions merge_options;
  CLI::App *merge_cmd = app.add_subcommand(
      "merge", "Combine shards (their record files) into the outputs of the whole campaign");
  // A part that cannot be read is a file error (exit 1), found when it is read.
  merge_cmd->add_option("parts", merge_options.parts, "record files (tolvex run --records)")->required();
  add_output_options(merge_cmd, &merge_options.outputs);
  // The log is the default output: -o and --output name it too.
  merge_cmd->add_option_function<std::string>(
      "-o,--output", [&merge_options](const std::string &path) { merge_options.outputs["log"] = path; },
      "the merged CSV log (as --log), or - for standard output, the default when no output is given");

  std::vector<std::string> report_arguments;
  CLI::App *report_cmd = app.add_subcommand(
      "report", "An HTML report comparing the runs of record files: tolvex report RECORDS... --out DIR");
  report_cmd->prefix_command();  // every argument goes to the Python report as it is
  // Called without a name, this removes the help flag, so that "tolvex report --help" is passed on
  // with the other arguments.
  report_cmd->set_help_flag();
  CLI::App *reference_cmd = app.add_subcommand(
      "reference", "The reference archive: tolvex reference list | verify [--sample K] [--seed S] | build [--dims ...]");
  reference_cmd->prefix_command();
  reference_cmd->set_help_flag();

  try {
    // Help and version requests are thrown as exceptions derived from ParseError, so their
    // handlers must stand before the general one, or they would be reported as errors with exit
    // code 2.
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp &e) {
    return app.exit(e);
  } catch (const CLI::CallForAllHelp &e) {
    return app.exit(e);
  } catch (const CLI::CallForVersion &e) {
    return app.exit(e);
  } catch (const CLI::ParseError &e) {
    // The message with the subcommand's name, as every other error has it.
    std::string who = "tolvex";
    // At this point the list holds the subcommands seen on the command line, giving "tolvex run:
    // ..." for a mistake in an option of run.
    for (const CLI::App *sub : app.get_subcommands()) who += " " + sub->get_name();
    std::cerr << who << ": " << e.what() << "\n" << "Run with --help for more information.\n";
    return kExitInput;
  }
  int code = kExitInput;
  try {
    // An App converts to true when it was named on the command line.
    if (*list_cmd) code = list(format);
    if (*eval_cmd) code = eval(eval_options);
    if (*optimum_cmd) code = optimum(optimum_name, optimum_dim, optimum_hex);
    if (*run_cmd) code = run(run_options);
    if (*merge_cmd) code = merge(merge_options);
    // A report that starts does not come back here, so the code stored is that of a failed start.
    if (*report_cmd) code = python_command(argv[0], "report", report_cmd->remaining());
    if (*reference_cmd) code = python_command(argv[0], "reference", reference_cmd->remaining());
  } catch (const std::exception &e) {  // out of memory, mostly
    std::cerr << "tolvex: " << e.what() << "\n";
    return kExitIo;
  }
  // Has to be the last step, since it closes standard output and nothing can be printed there
  // afterwards.
  return finish_output(code);
}

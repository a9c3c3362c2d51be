// The text helpers every subcommand shares.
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

}  // namespace tolvex_cli

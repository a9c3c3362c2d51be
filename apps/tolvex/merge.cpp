// tolvex merge: the shards of a campaign, from their record files, into the
// outputs of the whole campaign.
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "commands.h"

namespace tolvex_cli {

namespace {

// Record files (JSON lines) from shards run anywhere, merged by the library
// (tolvex_merge_records): one campaign, every run of its plan present once
// (an identical copy of a run, as a re-run task leaves, is dropped; a
// different one is an error).
int merge_records(const MergeOptions &options) {
  std::vector<tolvex_record *> records(options.parts.size(), nullptr);
  std::vector<std::int64_t> counts(options.parts.size(), 0);
  std::vector<const char *> names;
  auto release = [&] {
    for (std::size_t i = 0; i < records.size(); ++i) tolvex_free_records(records[i], counts[i]);
  };
  char error[4096] = "";
  for (std::size_t i = 0; i < options.parts.size(); ++i) {
    names.push_back(options.parts[i].c_str());
    const int status = tolvex_read_records(names[i], &records[i], &counts[i], error, sizeof error);
    if (status != TOLVEX_OK) {
      std::cerr << "tolvex merge: " << error << "\n";
      release();
      return status == TOLVEX_ERROR_IO ? kExitIo : kExitInput;
    }
  }
  std::vector<const tolvex_record *> parts(records.begin(), records.end());
  tolvex_record *merged = nullptr;
  std::int64_t count = 0;
  if (tolvex_merge_records(parts.data(), counts.data(), names.data(), static_cast<int>(parts.size()), &merged, &count,
                           error, sizeof error) != TOLVEX_OK) {
    std::stringstream lines(error);
    for (std::string line; std::getline(lines, line);) std::cerr << "tolvex merge: " << line << "\n";
    std::cerr << "tolvex merge: nothing written\n";
    release();
    return kExitInput;
  }
  const std::vector<tolvex_record> sorted(merged, merged + count);
  std::free(merged);
  int code = write_outputs(sorted, options.log, options.ioh, options.records, "tolvex merge");
  release();
  return code;
}

}  // namespace

int merge(const MergeOptions &given) {
  MergeOptions options = given;  // only what was asked for is written
  if (options.log.empty() && options.ioh.empty() && options.records.empty()) options.log = "-";
  for (const std::string &path : options.parts) {
    std::ifstream in(path, std::ios::binary);
    std::string first;
    std::getline(in, first);
    if (first.rfind("# tolvex run log", 0) == 0) {
      // A log holds checkpoints, not whole runs: it is an output only.
      std::cerr << "tolvex merge: " << path << " is a CSV log, an output only: merge the record files "
                   "(tolvex run --records) of the parts, and ask for the log with --log\n";
      return kExitInput;
    }
  }
  return merge_records(options);
}

}  // namespace tolvex_cli

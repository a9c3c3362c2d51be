// tolvex merge: the shards of a campaign, from their record files, into the
// outputs of the whole campaign.
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "commands.h"
#include "file_identity.h"

namespace tolvex_cli {

namespace {

// The algorithm's name of a record: its own, or the default of its settings.
std::string algorithm_of(const tolvex_record &r) {
  if (r.algorithm != nullptr) return r.algorithm;
  char name[TOLVEX_MAX_ALGORITHM_NAME + 1] = "";
  tolvex_algorithm_name(&r.settings, name, sizeof name);
  return name;
}

// A folder name for an algorithm's name: letters, digits and ._()=,+-
// kept, anything else '_'.
std::string folder_for(const std::string &algorithm) {
  std::string out;
  for (char c : algorithm) {
    const bool kept = std::isalnum(static_cast<unsigned char>(c)) || std::strchr("._()=,+-", c) != nullptr;
    out += kept && c != '\0' ? c : '_';
  }
  return out.empty() || out == "." || out == ".." ? "algorithm" : out;
}

// Record files (JSON lines) from shards run anywhere, merged by the library
// (tolvex_merge_records): one campaign, every run of its plan present once
// (an identical copy of a run, as a re-run task leaves, is dropped; a
// different one is an error). Asked for an IOH folder alone, the files may
// hold several campaigns (other algorithms, other settings): each campaign
// is merged on its own and written into a folder of its own inside the IOH
// folder, which IOHanalyzer reads as one data set with every algorithm.
int merge_records(const MergeOptions &options) {
  // An output that is one of the inputs would be lost in being written,
  // under any of its names (the same path, a link, /dev/stdout). An input
  // exists, so an output that does not yet exist is none of them.
  for (const auto &[format, output] : options.outputs) {
    const std::optional<tolvex::FileIdentity> output_file = tolvex::file_identity(output);
    for (const std::string &part : options.parts) {
      // (A part named "-" is a file of that name, not standard output.)
      if (output_file && output_file == tolvex::file_identity(part == "-" ? "./-" : part)) {
        std::cerr << "tolvex merge: --" << format << " " << output << " is one of the files to merge\n";
        return kExitInput;
      }
    }
  }
  std::vector<tolvex_record *> records(options.parts.size(), nullptr);
  std::vector<std::int64_t> counts(options.parts.size(), 0);
  std::vector<const char *> names;
  auto release = [&] {
    for (std::size_t i = 0; i < records.size(); ++i) tolvex_free_records(records[i], counts[i]);
  };
  char error[4096] = "";
  for (std::size_t i = 0; i < options.parts.size(); ++i) {
    names.push_back(options.parts[i].c_str());
    // An empty file is a shard that had no runs (more shards than runs):
    // it adds nothing, and a run it should have held is still missed below.
    std::error_code ec;
    if (std::filesystem::is_regular_file(names[i], ec) && std::filesystem::file_size(names[i], ec) == 0 && !ec) continue;
    const int status = tolvex_read_records(names[i], &records[i], &counts[i], error, sizeof error);
    if (status != TOLVEX_OK) {
      std::cerr << "tolvex merge: " << error << "\n";
      release();
      return status == TOLVEX_ERROR_IO ? kExitIo : kExitInput;
    }
  }
  // The files of each campaign, in the order given (by their first record).
  std::vector<std::vector<std::size_t>> campaigns;
  for (std::size_t i = 0; i < options.parts.size(); ++i) {
    if (counts[i] == 0) continue;  // an empty shard
    bool placed = false;
    for (std::vector<std::size_t> &files : campaigns) {
      const std::size_t f = files.front();
      char difference[512];
      if (counts[f] > 0 && tolvex_campaign_difference(&records[f][0], &records[i][0], difference, sizeof difference) == 0) {
        files.push_back(i);
        placed = true;
        break;
      }
    }
    if (!placed) campaigns.push_back({i});
  }
  const std::string ioh = options.outputs.count("ioh") ? options.outputs.at("ioh") : "";
  const bool several = campaigns.size() > 1 && options.outputs.size() == 1 && !ioh.empty();
  if (!several) {  // one merge of every file: the library names what differs
    campaigns.assign(1, std::vector<std::size_t>(options.parts.size()));
    for (std::size_t i = 0; i < options.parts.size(); ++i) campaigns[0][i] = i;
  }
  std::vector<std::vector<tolvex_record>> merged_campaigns;
  for (const std::vector<std::size_t> &files : campaigns) {
    std::vector<const tolvex_record *> parts;
    std::vector<std::int64_t> part_counts;
    std::vector<const char *> part_names;
    for (std::size_t i : files) {
      parts.push_back(records[i]);
      part_counts.push_back(counts[i]);
      part_names.push_back(names[i]);
    }
    tolvex_record *merged = nullptr;
    std::int64_t count = 0;
    if (tolvex_merge_records(parts.data(), part_counts.data(), part_names.data(), static_cast<int>(parts.size()),
                             &merged, &count, error, sizeof error) != TOLVEX_OK) {
      std::stringstream lines(error);
      for (std::string line; std::getline(lines, line);) std::cerr << "tolvex merge: " << line << "\n";
      if (!several && ioh.empty() && std::strstr(error, "records of different campaigns") != nullptr) {
        std::cerr << "tolvex merge: (files of several campaigns go into one IOH folder with --ioh alone)\n";
      }
      std::cerr << "tolvex merge: nothing written\n";
      release();
      return kExitInput;
    }
    merged_campaigns.emplace_back(merged, merged + count);
    std::free(merged);
  }
  // The outputs, by the format table: checked before anything is written.
  // (The paths point into `given`.)
  auto paths_of = [](const std::map<std::string, std::string> &given) {
    std::vector<const char *> paths(tolvex_output_format_count(), nullptr);
    for (int i = 0; i < tolvex_output_format_count(); ++i) {
      const auto found = given.find(tolvex_output_format_at(i)->name);
      if (found != given.end()) paths[i] = found->second.c_str();
    }
    return paths;
  };
  const std::vector<const char *> paths = paths_of(options.outputs);
  int status = tolvex_prepare_outputs(paths.data(), error, sizeof error);
  std::map<std::string, int> used;  // folder -> how many campaigns took its name
  for (std::size_t c = 0; status == TOLVEX_OK && c < merged_campaigns.size(); ++c) {
    const std::vector<tolvex_record> &campaign = merged_campaigns[c];
    if (!several) {
      status = tolvex_write_outputs(campaign.data(), static_cast<std::int64_t>(campaign.size()), paths.data(), error,
                                    sizeof error);
      continue;
    }
    // Each campaign into a folder of its own, inside the IOH folder.
    std::string folder = folder_for(algorithm_of(campaign.front()));
    if (++used[folder] > 1) folder += "-" + std::to_string(used[folder]);
    const std::map<std::string, std::string> inside = {{"ioh", (std::filesystem::path(ioh) / folder).string()}};
    const std::vector<const char *> one = paths_of(inside);  // points into `inside`
    status = tolvex_write_outputs(campaign.data(), static_cast<std::int64_t>(campaign.size()), one.data(), error,
                                  sizeof error);
  }
  const int code = status == TOLVEX_OK ? kExitOk : status == TOLVEX_ERROR_IO ? kExitIo : kExitInput;
  if (status != TOLVEX_OK) std::cerr << "tolvex merge: " << error << "\n";
  release();
  return code;
}

}  // namespace

int merge(const MergeOptions &given) {
  MergeOptions options = given;  // only what was asked for is written
  if (options.outputs.empty()) options.outputs["log"] = "-";
  for (const std::string &path : options.parts) {
    // (A pipe is read once, by the merge itself.)
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) continue;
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
  const PipeSignalIgnored pipes;  // (an output nobody reads is an error, not a silent end)
  return merge_records(options);
}

}  // namespace tolvex_cli

// The outputs of tolvex run and tolvex merge: checked before the work
// starts, and written from the sorted records by libtolvex_suite.
#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>

#include "commands.h"

namespace fs = std::filesystem;

namespace tolvex_cli {

// Tries each destination before any work is spent on it and returns at the first that fails. An
// empty path means that output was not asked for.
int prepare_outputs(const std::string &log, const std::string &ioh, const std::string &records_file, const char *who) {
  for (const std::string *path : {&log, &records_file}) {
    if (path->empty() || *path == "-") continue;
    // Opening with "wb" creates the file or empties an existing one, so whatever an old file held
    // must have been read before this call.
    std::FILE *f = std::fopen(path->c_str(), "wb");
    if (f == nullptr || std::fclose(f) != 0) {
      std::cerr << who << ": cannot write " << *path << ": " << std::strerror(errno) << "\n";
      return kExitIo;
    }
  }
  if (!ioh.empty()) {
    std::error_code ec;
    const fs::path folder(ioh);
    if (fs::exists(folder, ec) && (!fs::is_directory(folder, ec) || !fs::is_empty(folder, ec))) {
      std::cerr << who << ": --ioh " << ioh << ": the folder must be new or empty (IOHanalyzer reads every file in it)\n";
      return kExitIo;
    }
    // Only the last folder of the path is created: its parent must already exist.
    if (!fs::exists(folder, ec) && !fs::create_directory(folder, ec)) {
      std::cerr << who << ": cannot create the folder " << ioh << ": " << ec.message() << "\n";
      return kExitIo;
    }
  }
  return kExitOk;
}

// Stops at the first format that fails; the formats written before it stay on disk.
int write_outputs(const std::vector<tolvex_record> &records, const std::string &log, const std::string &ioh,
                  const std::string &records_file, const char *who) {
  const tolvex_record *data = records.empty() ? nullptr : records.data();
  const auto count = static_cast<std::int64_t>(records.size());
  // The keys must equal the names in the library's format table, and the values point to the
  // caller's strings.
  const std::map<std::string, const std::string *> paths = {{"log", &log}, {"records", &records_file}, {"ioh", &ioh}};
  // In the library's order of the formats.
  for (int i = 0; const tolvex_output_format *format = tolvex_output_format_at(i); ++i) {
    const auto given = paths.find(format->name);
    if (given == paths.end() || given->second->empty()) continue;
    const std::string &path = *given->second;
    std::fflush(stdout);  // "-" is written by the library, to the same stdout
    // Cleared so that a reason left by an earlier call is not reported for this write.
    errno = 0;
    int status = format->write(data, count, path.c_str());
    if (status != TOLVEX_OK) {
      // Saved at once, since printing the message may itself change errno.
      const int reason = errno;
      std::cerr << who << ": cannot write " << (path == "-" ? "standard output" : path) << ": "
                << (status == TOLVEX_ERROR_IO && reason != 0 ? std::strerror(reason) : tolvex_status_message(status))
                << (status == TOLVEX_ERROR_IO ? format->failure_hint : "") << "\n";
      return status == TOLVEX_ERROR_IO ? kExitIo : kExitInput;
    }
  }
  return kExitOk;
}

// Compares resolved paths, not the text typed: "out.csv" and "./out.csv" give one key, so the
// second is refused. The disk is only read.
int refuse_shared_outputs(const std::vector<std::pair<std::string, std::string>> &outputs, const char *who) {
  std::map<fs::path, std::string> seen;  // resolved path -> the option that named it
  for (const auto &[option, path] : outputs) {
    if (path.empty() || path == "-") continue;
    std::error_code ec;
    const fs::path resolved = fs::weakly_canonical(fs::absolute(path, ec), ec);
    // A path that cannot be resolved is compared as it was typed.
    const fs::path key = ec ? fs::path(path) : resolved;
    const auto [it, inserted] = seen.emplace(key, option);
    if (!inserted) {
      std::cerr << who << ": " << it->second << " and " << option << " name the same file, " << path
                << ": one would overwrite the other\n";
      return kExitInput;
    }
  }
  return kExitOk;
}

namespace {

// The regular files under a folder, by relative path, with their bytes.
bool folder_contents(const fs::path &root, std::map<std::string, std::string> *files) {
  std::error_code ec;
  for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
    // Folders leave no entry of their own, so an empty subfolder makes no difference to the
    // comparison.
    if (it->is_directory(ec)) continue;
    if (!it->is_regular_file(ec)) return false;
    std::ifstream in(it->path(), std::ios::binary);
    if (!in) return false;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    (*files)[fs::relative(it->path(), root, ec).generic_string()] = std::move(bytes);
  }
  // A failed step of the walk also ends the loop, so this tells a complete listing from one cut
  // short.
  return !ec;
}

}  // namespace

bool ioh_folder_holds(const std::string &folder, const std::vector<tolvex_record> &records) {
  // What the records give, written beside the folder, then compared.
  std::string scratch = folder + ".check-XXXXXX";
  // mkdtemp replaces the six X's in place, so from here on scratch holds the name of the folder
  // really created.
  if (mkdtemp(scratch.data()) == nullptr) return false;
  const fs::path expected = fs::path(scratch) / "ioh";
  const bool written = tolvex_write_ioh(records.empty() ? nullptr : records.data(),
                                        static_cast<std::int64_t>(records.size()), expected.c_str()) == TOLVEX_OK;
  std::map<std::string, std::string> have, want;
  // Equal maps mean the same relative paths with the same bytes: a missing, extra or changed file
  // gives false.
  const bool same = written && folder_contents(folder, &have) && folder_contents(expected, &want) && have == want;
  std::error_code ec;
  // Reached whether or not the writing or the comparison succeeded; a failed removal does not
  // change the answer.
  fs::remove_all(scratch, ec);
  return same;
}

// Splits each text at its commas and trims spaces and tabs: "10, 30" appends "10" and "30". On
// failure, items keeps what was appended before the empty one.
bool list_items(const std::vector<std::string> &given, const char *option, const char *who,
                std::vector<std::string> *items) {
  for (const std::string &text : given) {
    std::stringstream parts(text);
    std::string item;
    std::size_t count = 0;
    for (; std::getline(parts, item, ','); ++count) {
      const std::size_t begin = item.find_first_not_of(" \t");
      if (begin == std::string::npos) {
        std::cerr << who << ": " << option << " '" << text << "' has an empty item\n";
        return false;
      }
      // For " 10 " begin is 1 and the last kept position is 2, so the length is 2 - 1 + 1 = 2.
      items->push_back(item.substr(begin, item.find_last_not_of(" \t") - begin + 1));
    }
    // getline yields nothing for "" and no last empty item for "10,", so the loop cannot see
    // either. The count is tested first because back() needs a text that is not empty.
    if (count == 0 || text.back() == ',') {  // "" or a trailing comma
      std::cerr << who << ": " << option << " '" << text << "' has an empty item\n";
      return false;
    }
  }
  return true;
}

}  // namespace tolvex_cli

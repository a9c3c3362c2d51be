// The outputs of tolvex run and tolvex merge: checked before the work
// starts, and written from the sorted records by libtolvex_suite.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <map>

#include "commands.h"

namespace fs = std::filesystem;

namespace tolvex_cli {

int prepare_outputs(const std::string &log, const std::string &ioh, const std::string &records_file, const char *who) {
  for (const std::string *path : {&log, &records_file}) {
    if (path->empty() || *path == "-") continue;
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
    if (!fs::exists(folder, ec) && !fs::create_directory(folder, ec)) {
      std::cerr << who << ": cannot create the folder " << ioh << ": " << ec.message() << "\n";
      return kExitIo;
    }
  }
  return kExitOk;
}

int write_outputs(const std::vector<tolvex_record> &records, const std::string &log, const std::string &ioh,
                  const std::string &records_file, const char *who) {
  const tolvex_record *data = records.empty() ? nullptr : records.data();
  const auto count = static_cast<std::int64_t>(records.size());
  const std::map<std::string, const std::string *> paths = {{"log", &log}, {"records", &records_file}, {"ioh", &ioh}};
  // In the library's order of the formats.
  for (int i = 0; const tolvex_output_format *format = tolvex_output_format_at(i); ++i) {
    const auto given = paths.find(format->name);
    if (given == paths.end() || given->second->empty()) continue;
    const std::string &path = *given->second;
    std::fflush(stdout);  // "-" is written by the library, to the same stdout
    errno = 0;
    int status = format->write(data, count, path.c_str());
    if (status != TOLVEX_OK) {
      const int reason = errno;
      std::cerr << who << ": cannot write " << (path == "-" ? "standard output" : path) << ": "
                << (status == TOLVEX_ERROR_IO && reason != 0 ? std::strerror(reason) : tolvex_status_message(status))
                << (status == TOLVEX_ERROR_IO ? format->failure_hint : "") << "\n";
      return status == TOLVEX_ERROR_IO ? kExitIo : kExitInput;
    }
  }
  return kExitOk;
}

}  // namespace tolvex_cli

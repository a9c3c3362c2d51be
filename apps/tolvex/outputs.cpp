// The outputs of tolvex run and tolvex merge: checked before the work
// starts, and written from the sorted records by libtolvex_suite.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>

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
  struct Output {
    const std::string &path;
    int (*write)(const tolvex_record *, std::int64_t, const char *);
  } outputs[] = {{log, tolvex_write_log}, {records_file, tolvex_write_records}, {ioh, tolvex_write_ioh}};
  for (const Output &o : outputs) {
    if (o.path.empty()) continue;
    std::fflush(stdout);  // "-" is written by the library, to the same stdout
    errno = 0;
    int status = o.write(data, count, o.path.c_str());
    if (status != TOLVEX_OK) {
      const int reason = errno;
      std::cerr << who << ": cannot write " << (o.path == "-" ? "standard output" : o.path) << ": "
                << (status == TOLVEX_ERROR_IO && reason != 0 ? std::strerror(reason) : tolvex_status_message(status))
                << (o.write == tolvex_write_ioh && status == TOLVEX_ERROR_IO ? " (the folder must be new or empty)" : "")
                << "\n";
      return status == TOLVEX_ERROR_IO ? kExitIo : kExitInput;
    }
  }
  return kExitOk;
}

}  // namespace tolvex_cli

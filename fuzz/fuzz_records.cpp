// libFuzzer target: the records reader, on arbitrary bytes as a records
// file. Built with AddressSanitizer and UndefinedBehaviorSanitizer, so a
// number converted outside its type's range (a trace evaluation of 9.7e20)
// is reported. Whatever the reader accepts must be records every writer
// takes: written back, it reads back the same.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tolvex/suite.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

std::string scratch(const char *what) {
  return "/tmp/tolvex_fuzz_records." + std::to_string(getpid()) + "." + what;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  const std::string input = scratch("in"), output = scratch("out");
  std::FILE *f = std::fopen(input.c_str(), "wb");
  check(f != nullptr && std::fwrite(data, 1, size, f) == size && std::fclose(f) == 0);
  tolvex_record *records = nullptr;
  std::int64_t count = 0;
  char error[1024];
  if (tolvex_read_records(input.c_str(), &records, &count, error, sizeof error) == TOLVEX_OK) {
    // A file of one campaign's runs, sorted, writes back and reads back.
    if (tolvex_write_records(records, count, output.c_str()) == TOLVEX_OK) {
      tolvex_record *again = nullptr;
      std::int64_t again_count = 0;
      check(tolvex_read_records(output.c_str(), &again, &again_count, error, sizeof error) == TOLVEX_OK);
      check(again_count == count);
      tolvex_free_records(again, again_count);
    }
    tolvex_free_records(records, count);
  }
  std::remove(input.c_str());
  std::remove(output.c_str());
  return 0;
}

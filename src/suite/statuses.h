// How libtolvex_suite reports a failure, everywhere: a function that can
// fail returns a status (TOLVEX_OK, or a negative TOLVEX_ERROR_*), with its
// message, where there is one to show, in a std::string *error inside the
// library or in the caller's buffer (char *error, size_t error_size) at an
// exported function; and no exception leaves the library (guarded). Internal
// to libtolvex_suite.
#ifndef TOLVEX_SUITE_STATUSES_H
#define TOLVEX_SUITE_STATUSES_H

#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <new>
#include <string>

#include "tolvex/suite.h"

namespace tolvex {

// Writes `message` into a caller's buffer (when it is not NULL).
inline void put_message(char *buffer, std::size_t size, const std::string &message) {
  if (buffer != nullptr && size > 0) std::snprintf(buffer, size, "%s", message.c_str());
}

// put_message, then TOLVEX_ERROR_BAD_ARGUMENT: how a check refuses a setting.
inline int refuse(char *buffer, std::size_t size, const std::string &message) {
  put_message(buffer, size, message);
  return TOLVEX_ERROR_BAD_ARGUMENT;
}

// A failed status never comes with an empty message (a guarded exception
// has none of its own): the status's text fills a buffer left empty.
inline int with_message(int status, char *buffer, std::size_t size) {
  if (status != TOLVEX_OK && buffer != nullptr && size > 0 && buffer[0] == '\0') {
    // (A guarded exception is std::bad_alloc, or one the code did not expect.)
    put_message(buffer, size,
                status == TOLVEX_ERROR_INTERNAL ? "out of memory (or an internal error)" : tolvex_status_message(status));
  }
  return status;
}

// Runs body, turning exceptions into statuses: no exception leaves the library.
template <typename Body>
int guarded(Body body) {
  try {
    return body();
  } catch (const std::bad_alloc &) {
    return TOLVEX_ERROR_INTERNAL;
  } catch (const std::filesystem::filesystem_error &) {
    return TOLVEX_ERROR_IO;
  } catch (...) {
    return TOLVEX_ERROR_INTERNAL;
  }
}

// (The records' code, and the exported functions built on it, reach them
// through tolvex::records.)
namespace records {
using tolvex::guarded;
using tolvex::put_message;
using tolvex::with_message;
}  // namespace records

}  // namespace tolvex

#endif  // TOLVEX_SUITE_STATUSES_H

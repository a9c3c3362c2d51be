// A records file written run by run: each record appended as one whole line
// with a single write as soon as it is given, and the file synced to disk at
// most a second after the previous sync and when it is closed. Open keeps
// the first `keep_bytes` bytes of the file (0: starts it afresh; creates it
// when missing) and appends after them. Append may be called from several
// threads. Errors name the file and the reason. Internal to
// libtolvex_suite.
#ifndef TOLVEX_SUITE_RECORD_SINK_H
#define TOLVEX_SUITE_RECORD_SINK_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "tolvex/suite.h"

namespace tolvex::records {

struct RecordSink;
int record_sink_open(const char *path, std::int64_t keep_bytes, RecordSink **sink, char *error, std::size_t error_size);
// `line` is one whole record line (record_line), newline included.
int record_sink_append(RecordSink *sink, const std::string &line, char *error, std::size_t error_size);
int record_sink_close(RecordSink *sink, char *error, std::size_t error_size);

}  // namespace tolvex::records

#endif  // TOLVEX_SUITE_RECORD_SINK_H

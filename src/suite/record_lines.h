// The records file: one record as one line of JSON, its parser, and the
// reading of a whole file (for a resume too). Internal to libtolvex_suite.
#ifndef TOLVEX_SUITE_RECORD_LINES_H
#define TOLVEX_SUITE_RECORD_LINES_H

#include <cstdint>
#include <string>
#include <vector>

#include "owned_record.h"
#include "tolvex/suite.h"

namespace tolvex::records {

// One record as one line of JSON, newline included.
std::string record_line(const tolvex_record &r);
// The record of one line: TOLVEX_OK, or TOLVEX_ERROR_BAD_ARGUMENT with the
// reason in *why. (Its checks throw inside it; nothing leaves it.)
int parse_record_line(const std::string &line, OwnedRecord *record, std::string *why);

// The records of a file. To resume, a missing or empty file holds no runs
// yet, and a last line without its newline (cut off by a crash while it was
// written) is dropped and described in *note; *complete_bytes is the length
// of the whole lines. TOLVEX_OK, or a status with *error naming the file and
// line.
int read_record_file(const char *path, bool to_resume, std::vector<OwnedRecord> *records,
                     std::int64_t *complete_bytes, std::string *note, std::string *error);

}  // namespace tolvex::records

#endif  // TOLVEX_SUITE_RECORD_LINES_H

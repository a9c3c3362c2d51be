// The outputs' checks and writers, one output at a time, for the campaign
// and the exported tolvex_prepare_outputs and tolvex_write_outputs.
// Internal to libtolvex_suite.
#ifndef TOLVEX_SUITE_OUTPUTS_H
#define TOLVEX_SUITE_OUTPUTS_H

#include <cstdint>
#include <string>
#include <vector>

#include "setting_names.h"
#include "tolvex/suite.h"

namespace tolvex::records {

// The whole text to `path`, or to standard output for "-".
int write_file(const char *path, const std::string &text);

// The place of the "records" format in the output table.
int records_format_index();
// Two outputs naming one file, or "-" for a folder: an error in *error,
// naming the outputs as `names` spells them (as do the two below).
int check_shared_outputs(const char *const *paths, const SettingNames &names, std::string *error);
// Whether an output can be written without losing anything: its folder
// exists and is writable; a file is not a folder, the records' is a regular
// file, and a log only replaces an earlier log; a folder is new or empty.
// Nothing is created or changed.
int check_output(int index, const char *path, const SettingNames &names, std::string *error);
// One output made ready: a file created (emptied), a folder created new or
// found empty. NULL and "-" need nothing.
int prepare_output(int index, const char *path, const SettingNames &names, std::string *error);
int write_output(int index, const tolvex_record *records, std::int64_t count, const char *path, std::string *error);
// Whether the output at `path` holds exactly what its format writes for
// `records`, byte for byte (a folder that a stopped run of the same
// campaign left, or a file already written).
bool output_holds(const tolvex_output_format &format, const std::string &path,
                  const std::vector<tolvex_record> &records);

}  // namespace tolvex::records

#endif  // TOLVEX_SUITE_OUTPUTS_H

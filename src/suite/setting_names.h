// How a front end names a campaign's settings in the library's messages:
// the command line writes "--records FILE", Python "records_file=FILE", R
// "records = FILE". The rule's words are the library's; only the setting's
// name is the front end's. Internal to libtolvex_suite.
#ifndef TOLVEX_SUITE_SETTING_NAMES_H
#define TOLVEX_SUITE_SETTING_NAMES_H

#include <cstring>
#include <string>

#include "tolvex/suite.h"

namespace tolvex::records {

class SettingNames {
 public:
  // NULL: the command line's names ("--records", "--resume").
  explicit SettingNames(const tolvex_setting_names *names = nullptr) : names_(names) {}

  // The setting `field` ("records", "log", "ioh", "resume", "shard") as the
  // front end's users write it.
  std::string name(const char *field) const {
    const char *given = spelled(field);
    return given != nullptr ? given : std::string("--") + field;
  }
  // The setting with its value: "--records FILE", "records_file=FILE".
  std::string with(const char *field, const std::string &value) const {
    const char *given = spelled(field);
    if (given == nullptr) return std::string("--") + field + " " + value;
    return given + std::string(names_->joiner != nullptr ? names_->joiner : " ") + value;
  }

 private:
  const char *spelled(const char *field) const {
    if (names_ == nullptr || names_->fields == nullptr || names_->names == nullptr) return nullptr;
    for (int k = 0; k < names_->count; ++k) {
      if (names_->fields[k] != nullptr && names_->names[k] != nullptr && std::strcmp(names_->fields[k], field) == 0) {
        return names_->names[k];
      }
    }
    return nullptr;
  }

  const tolvex_setting_names *names_;
};

}  // namespace tolvex::records

#endif  // TOLVEX_SUITE_SETTING_NAMES_H

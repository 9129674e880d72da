// --info: the library's information items, and each table's header as the
// host reads it, with the type name the filter's open gives.
#pragma once

#include <string>
#include <vector>

#include "entries.h"
#include "reporter.h"
#include "settings.h"
#include "tasks.h"

namespace dbfconv {

// The library's items and every table's header, on stdout; false when a
// table could not be read (reported).
bool PrintInfo(const hostkit::Entries &entries, const std::string &libraryPath, const Settings &settings,
               const std::vector<TableTask> &tasks, Reporter &reporter);

}  // namespace dbfconv

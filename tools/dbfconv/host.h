// The host side of the interface, as every host drives it: the library is
// loaded at run time, its entry points come from VwGetRtns, and its
// information items are checked (hostkit's driver makes the calls).
#pragma once

#include <dbasefilter/dbasefilter.h>

#include <memory>
#include <string>
#include <vector>

#include "entries.h"
#include "library.h"

namespace dbfconv {

struct LoadedFilter {
    std::unique_ptr<hostkit::FilterLibrary> library;
    std::string path;
};

// The library at explicitPath, or else the first that loads of: the one next
// to the executable, the one in ../lib beside it, and the installed one (the
// system loader's search). The library must answer VwGetInfo as this host
// expects (a 12-byte save block, file ids 1201 and 1202) and fill the entries
// this host calls.
bool LoadFilter(const std::string &explicitPath, LoadedFilter *filter, std::string *error);

// The directory of the running executable ("" when unknown).
std::string ExecutableDir();

// The information items 1 to 13, one "name: value" line each.
std::vector<std::string> InfoItems(const hostkit::Entries &entries);

}  // namespace dbfconv

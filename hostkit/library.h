// Loading the filter library at run time, as a host does: dlopen on POSIX,
// LoadLibrary on Windows; every entry point then comes from VwGetRtns, and the
// three that are exported only by name by their names.
#pragma once

#include <dbasefilter/dbasefilter.h>

#include <memory>
#include <string>

#include "entries.h"

namespace hostkit {

class FilterLibrary {
public:
    // Null with a message in *error when the file cannot be loaded or lacks
    // VwGetRtns.
    static std::unique_ptr<FilterLibrary> Load(const std::string &path, std::string *error);
    ~FilterLibrary();
    FilterLibrary(const FilterLibrary &) = delete;
    FilterLibrary &operator=(const FilterLibrary &) = delete;

    VwGetRtnsFn GetRtns = nullptr;
    VwSectionDataFn GetSectionData = nullptr;
    VwSectionDataFn SetSectionData = nullptr;
    Entries entries;  // at VwInterfaceVersion

    // Any exported symbol by name (null when absent).
    void *Symbol(const char *name) const;

private:
    FilterLibrary() = default;
    void *handle_ = nullptr;
};

// The platform's file name of a library: "libNAME.so", "NAME.dll".
std::string SharedLibraryName(const std::string &name);

}  // namespace hostkit

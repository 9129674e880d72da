// The ranges of one table converted at once, a few ahead of the one being
// written out, so that memory stays bounded; their outputs joined in order.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "run.h"
#include "tasks.h"

namespace dbfconv {

// True when every range ran and none failed; false with the reason in
// *error when a worker could not start or the table changed. The outcomes
// of the ranges up to the one the table ended in, the first of them failed
// when the joined output could not be written; *replaced adds the bytes the
// workers' decoders replaced.
bool RunRangesInParallel(const hostkit::Entries &entries, const Settings &settings, const TableTask &task,
                         const Prepared &p, const std::vector<RangePlan> &plans, OutBuffer &out,
                         ProgressCounts &progress, std::vector<RangeOutcome> &outcomes, uint64_t *replaced,
                         std::string *error);

}  // namespace dbfconv

// Writing a table's outcome after its run: the checks and their messages
// (each failure's message from one table), the output committed or left as
// it was, and the warnings for what converted but not as the header says.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "prepare.h"
#include "reporter.h"
#include "run.h"
#include "settings.h"
#include "tasks.h"

namespace dbfconv {

// The run's outcome reported, the output finished (the file committed only
// when the table converted, or for a trace written whole); true when the
// table converted. ranOk and runError: the parallel run's own verdict;
// replaced: the bytes its workers' decoders replaced.
bool WriteOutcome(const Settings &settings, const TableTask &task, Prepared &p, PreparedOutput &output,
                  const std::vector<RangeOutcome> &outcomes, bool ranOk, const std::string &runError,
                  uint64_t replaced, Reporter &reporter);

// What the table holds that is not as its header says (fields past the
// record, a record length that is not the fields', a file cut short), one
// text each; whatIsThere ends the cut table's: what was made of it.
std::vector<std::string> HeaderWarnings(const Prepared &p, const std::string &whatIsThere);

}  // namespace dbfconv

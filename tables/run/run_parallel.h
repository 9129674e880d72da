// The ranges of one table converted at once, a few ahead of the one being
// written out, so that memory stays bounded; their outputs joined in order.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "file_change.h"
#include "run.h"
#include "tasks.h"

namespace dbfconv {

// A range worker's own look at the table: the file opened again, with a
// small read-ahead, a decoder and the memo file of its own. False with the
// reason when it cannot be opened, or it is no longer the file prepared.
struct RangeReader {
    std::unique_ptr<hostkit::OsFile> file;
    std::unique_ptr<TextDecoder> decoder;
    std::unique_ptr<MemoFile> memo;  // null: none at hand
};
bool OpenRangeReader(const TableTask &task, const Prepared &p, RangeReader *reader, std::string *why);

// A range worker's life: its reader opened (else the pipeline stopped, with
// why), each range it takes converted by convert(range, reader), then the
// table checked for a change and its decoder's replaced bytes added; what
// it reports under `lock`.
template <typename Pipeline, typename Convert>
void RangeWorker(const TableRun &run, Pipeline &pipeline, std::mutex &lock, std::string *workerError,
                 uint64_t *replaced, Convert convert) {
    std::string why;
    RangeReader reader;
    if (!OpenRangeReader(run.task, run.p, &reader, &why)) {
        std::lock_guard<std::mutex> hold(lock);
        if (workerError->empty()) *workerError = why;
        pipeline.Stop();
        return;
    }
    size_t range = 0;
    while (pipeline.Take(&range)) convert(range, reader);
    const std::string change = ChangeOf(*reader.file, run.p.file->Opened());
    std::lock_guard<std::mutex> hold(lock);
    *replaced += reader.decoder->Replaced();
    if (!change.empty() && workerError->empty()) {
        *workerError = change;
        pipeline.Stop();
    }
}

// True when every range ran and none failed; false with the reason in
// *error when a worker could not start or the table changed. The outcomes
// of the ranges up to the one the table ended in, the first of them failed
// when the joined output could not be written; *replaced adds the bytes the
// workers' decoders replaced. whole: the aligned table's format (-f table),
// which takes each range's rows in turn and writes them once all converted;
// null for the other formats, whose ranges' output is joined into `out`.
bool RunRangesInParallel(const TableRun &run, const RangePlans &plans, OutBuffer &out, Format *whole,
                         std::vector<RangeOutcome> &outcomes, uint64_t *replaced, std::string *error);

}  // namespace dbfconv
